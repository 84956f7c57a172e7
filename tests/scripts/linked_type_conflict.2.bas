public shared_count as string
