// Long random sequences of changes checked against a model after every
// reopen, and damaged copies of real files opened and read throughout.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Applies random changes to a resource file and to an in-memory map in step, then compares the two
// after each reopen; a second kind of test feeds damaged file images to the manager. The map is
// keyed by type, id and alias, with an empty alias standing for none. Changes go to the file first
// and reach the map once the manager has accepted them. All random choices come from one generator
// in the fixture, so adding or removing a draw shifts every later step.
struct Key {
    ResourceType type;
    ResourceId id;
    std::string alias;
    friend bool operator<(const Key& a, const Key& b)
    {
        return std::tie(a.type, a.id, a.alias) < std::tie(b.type, b.id, b.alias);
    }
};

class Model : public ResourceTest {
protected:
    // The fixed seed makes a failing sequence repeatable with the same standard library.
    std::mt19937 random{12345};
    std::map<Key, std::string> model;

    // Gives 0 to n - 1. n must be at least 1, which is why callers test for an empty model before
    // picking an entry.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::string someData()
    {
        std::string data(static_cast<std::size_t>(1 + below(300)), '\0');
        for (char& c : data) c = static_cast<char>('a' + below(26));
        return data;
    }

    // Aliases are unique within a type whatever the id, so the whole map is scanned rather than
    // looked up by key.
    bool aliasTaken(ResourceType type, const std::string& alias) const
    {
        for (const auto& [key, data] : model)
            if (key.type == type && key.alias == alias) return true;
        return false;
    }

    // Loading every modelled resource finds lost or altered data; comparing the counts finds extra
    // resources that the model lacks. A type with no entries gets the count 0 from the map's
    // operator[].
    void checkAgainstModel(std::int32_t h)
    {
        std::map<ResourceType, std::int32_t> counts;
        for (const auto& [key, data] : model) {
            ++counts[key.type];
            const char* alias = key.alias.empty() ? nullptr : key.alias.c_str();
            ASSERT_EQ(loadText(h, key.id, alias, key.type), data) << key.type << " " << key.id << " " << key.alias;
        }
        for (ResourceType type : {TYPE_TEST, TYPE_OTHER}) EXPECT_EQ(countResources(h, type), counts[type]);
    }

    // Draws one action per step: 45 in 100 add, 20 delete, 15 rewrite, 8 rename, 5 flush and 7
    // reopen. With an empty model, the draws for delete, rewrite and rename fall through to the
    // flush.
    void run(std::int32_t platform, int steps)
    {
        std::string p = create("model.rsc", platform);
        std::int32_t h = open(p);
        for (int step = 0; step < steps; ++step) {
            ResourceType type = below(3) ? TYPE_TEST : TYPE_OTHER;
            // Ids run from -20 to 179, so negative ones are covered and repeats are frequent.
            ResourceId id = below(200) - 20;
            int action = below(100);
            if (action < 45) {
                std::string alias = below(3) == 0 ? "n" + std::to_string(below(60)) : "";
                // An add without alias collides with any resource of that type and id; an add with
                // alias collides only with the same triple or a taken alias. With id 5 stored as
                // "n1", a plain 5 is refused but 5 as "n2" goes in.
                bool exists = model.count({type, id, alias}) || (alias.empty() && [&] {
                                  for (const auto& [key, data] : model)
                                      if (key.type == type && key.id == id) return true;
                                  return false;
                              }());
                std::string data = someData();
                std::int32_t result = add(h, id, data, alias.empty() ? nullptr : alias.c_str(), type);
                // A refused add is still sent to the file. If it slipped through as an extra
                // resource, the count at the next reopen would give it away.
                bool refused = exists || (!alias.empty() && aliasTaken(type, alias));
                if (!refused && result == RSC_OK) model[{type, id, alias}] = data;
                else if (!refused) ADD_FAILURE() << "add refused: " << result;
            } else if (action < 65 && !model.empty()) {
                auto it = std::next(model.begin(), below(static_cast<int>(model.size())));
                // The key is copied so that the alias pointer does not depend on the map entry
                // that is about to be erased.
                Key key = it->first;
                const char* alias = key.alias.empty() ? nullptr : key.alias.c_str();
                ASSERT_EQ(deleteResource(h, key.type, key.id, alias), RSC_OK);
                model.erase(it);
            } else if (action < 80 && !model.empty()) {
                auto it = std::next(model.begin(), below(static_cast<int>(model.size())));
                const char* alias = it->first.alias.empty() ? nullptr : it->first.alias.c_str();
                void* data = load(h, it->first.type, it->first.id, alias);
                ASSERT_NE(data, nullptr);
                std::string fresh = someData();
                // The new data is copied in only after the resize, through the pointer it returns,
                // since the buffer may have moved.
                data = resizeResource(data, static_cast<std::uint32_t>(fresh.size()));
                ASSERT_NE(data, nullptr);
                std::memcpy(data, fresh.data(), fresh.size());
                ASSERT_EQ(writeResource(data), RSC_OK);
                freeResource(data);
                it->second = fresh;
            } else if (action < 88 && !model.empty()) {
                auto it = std::next(model.begin(), below(static_cast<int>(model.size())));
                Key key = it->first;
                // The prefix "c" keeps renamed aliases apart from the "n" aliases of added
                // resources.
                std::string alias = "c" + std::to_string(below(40));
                // Renaming by id acts on the first resource of that id.
                bool single = std::count_if(model.begin(), model.end(), [&](const auto& e) {
                                  return e.first.type == key.type && e.first.id == key.id;
                              }) == 1;
                if (!single || aliasTaken(key.type, alias)) continue;
                ASSERT_EQ(changeAlias(h, key.type, key.id, alias.c_str()), RSC_OK);
                // Map keys cannot be changed in place, so the data is saved, the entry erased and
                // a new one inserted. The iterator is dead after the erase.
                std::string data = it->second;
                model.erase(it);
                model[{key.type, key.id, alias}] = data;
            } else if (action < 93) {
                ASSERT_EQ(flushDirectory(h), RSC_OK);
            } else {
                closeFile(h);
                h = open(p);
                checkAgainstModel(h);
                // A failed ASSERT leaves only checkAgainstModel, so the loop has to stop itself
                // here.
                if (HasFatalFailure()) return;
            }
        }
        closeFile(h);
        h = open(p, 0);
        checkAgainstModel(h);
    }
};

TEST_F(Model, OldFormatFileFollowsTheModel) { run(PLATFORM_NONE, 3000); }
TEST_F(Model, NewFormatFileFollowsTheModel) { run(PLATFORM_NATIVE, 3000); }

// Every byte of a real file's directory changed in turn, and random bytes
// anywhere: the manager opens, reads and enumerates what it can and reports
// errors for the rest, without touching memory it does not own.
TEST_F(Model, DamagedCopiesNeverCrash)
{
    std::string p = create("seed.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    // Every third id, starting with 0, gets an alias, so the seed file holds both kinds of entry.
    for (ResourceId id = 0; id < 40; ++id)
        ASSERT_EQ(add(h, id, someData(), id % 3 ? nullptr : ("a" + std::to_string(id)).c_str()), RSC_OK);
    StringListPtr list(createStringList(3, 2));
    setStringListEntry(list.get(), 0, "x", nullptr);
    ASSERT_EQ(saveStringList(h, TYPE_NUMBERED_STRINGS, 1, list.get()), RSC_OK);
    closeFile(h);
    const std::string seed = bytes(p);
    std::string damaged = path("damaged.rsc");
    auto exercise = [&](const std::string& image, bool change) {
        write(damaged, image);
        std::int32_t handle = 0;
        // Refusing a damaged file is a valid outcome; only files that open go through the rest.
        if (openResourceFile(&handle, damaged.c_str(), change ? RF_MODE_WRITE : 0) != RSC_OK) return;
        for (ResourceType type : {TYPE_TEST, TYPE_ALIAS, TYPE_DATA_DEFINITION, TYPE_NUMBERED_STRINGS}) {
            std::int32_t count = countResources(handle, type);
            // The count comes from damaged data and may be huge, so at most 64 positions are
            // tried.
            for (std::int32_t n = 0; n < count && n < 64; ++n) {
                FoundResource found;
                if (nthResourceOfOwner(found, handle, type, static_cast<std::uint32_t>(n)) != RSC_OK) continue;
                ResourceId id = found.record->id;
                if (void* data = load(handle, type, id)) freeResource(data);
            }
            std::int32_t out = 0;
            queryType(&out, sizeof out, handle, type, 22, 0);
        }
        findStringListChunk(handle, TYPE_NUMBERED_STRINGS, 1, 0);
        StringListPtr back(loadStringList(handle, TYPE_NUMBERED_STRINGS, 1));
        // Deleting and adding drive the write paths on damaged structures. Their results are
        // ignored, as either success or an error will do.
        if (change) {
            deleteResourceById(handle, TYPE_TEST, 3);
            add(handle, 1000, "new");
        }
        closeFile(handle);
    };
    // The last 2000 bytes are taken as the directory. The size test keeps the unsigned subtraction
    // from wrapping on a smaller file.
    std::size_t directoryStart = seed.size() > 2000 ? seed.size() - 2000 : 0;
    for (std::size_t at = 64; at < seed.size(); ++at) {
        // Only offsets 64 to 127 and the tail are changed byte by byte; the bytes between are left
        // to the random rounds.
        if (at >= 128 && at < directoryStart) continue;
        // The values clear all bits, set all bits, or set the top bit alone, which turns a word
        // negative when it lands in the sign byte.
        for (unsigned char value : {0x00, 0xFF, 0x80}) {
            std::string image = seed;
            image[at] = static_cast<char>(value);
            exercise(image, at % 64 == 0);
        }
    }
    for (int round = 0; round < 200; ++round) {
        std::string image = seed;
        // The bound is drawn again before each pass, giving at least one change and at most eight.
        for (int k = 0; k < 1 + below(8); ++k)
            image[static_cast<std::size_t>(below(static_cast<int>(image.size())))] = static_cast<char>(below(256));
        // One image in four is also cut short, possibly to nothing.
        if (below(4) == 0) image.resize(static_cast<std::size_t>(below(static_cast<int>(image.size()))));
        exercise(image, round % 4 == 0);
    }
    EXPECT_EQ(resourceStatistics().openFiles, 0u);
    EXPECT_EQ(resourceStatistics().loadedResources, 0u);
}

}  // namespace
