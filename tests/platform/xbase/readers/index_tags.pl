# Prints the tags of an index file as Perl's XBase::Index reads them: the
# tag names, then for each tag named its keys (trailing blanks removed) and
# record numbers in the tag's order, then how many of its keys a search
# through the tree found on their first record.
use strict;
use warnings;
use XBase::Index;

my $SEEK_EVERY = 97;

my ($file, @tags) = @ARGV;
my $index = XBase::Index->new($file, type => 'C') or die XBase::Index->errstr;
print "tags ", join(",", sort $index->tags), "\n";
for my $tag (@tags) {
    my $t = XBase::Index->new($file, tag => $tag, type => 'C') or die XBase::Index->errstr;
    $t->prepare_select or die $t->errstr;
    print "tag $tag\n";
    my @entries;
    while (my ($key, $recno) = $t->fetch) {
        push @entries, [$key, $recno];
        (my $shown = $key) =~ s/ +$//;
        print "$shown|$recno\n";
    }
    die $t->errstr if $t->errstr;

    my $found = 0;
    for (my $i = 0; $i < @entries; $i += $SEEK_EVERY) {
        my $key = $entries[$i][0];
        my ($first) = grep { $_->[0] eq $key } @entries;
        $t->prepare_select_eq($key) or die $t->errstr;
        my ($k, $recno) = $t->fetch;
        if (defined $recno && $recno == $first->[1]) { $found++ }
        else { print "seek of '$key' gave ", defined $recno ? $recno : "nothing", "\n" }
    }
    print "found $found\n";
}
