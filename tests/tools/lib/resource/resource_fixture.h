// Shared set-up of the resource-file manager's tests: a scratch directory,
// a clean manager after every test, and helpers that spell out file bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/lib/temp_dir.h"
#include "tools/lib/resource/resource.h"

namespace resource_test {

inline constexpr tools::ResourceType TYPE_TEST = tools::typeCode("TEST");
inline constexpr tools::ResourceType TYPE_OTHER = tools::typeCode("OTHR");

// Little-endian words appended to a byte string, for expected file images.
inline std::string le32(std::uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string words(std::initializer_list<std::uint32_t> values)
{
    std::string s;
    for (std::uint32_t v : values) s += le32(v);
    return s;
}

class ResourceTest : public ::testing::Test {
protected:
    void TearDown() override { tools::shutdownResources(); }

    std::string path(const std::string& name) const { return dir.file(name); }

    std::string create(const std::string& name, std::int32_t platform = 0, const char* title = nullptr)
    {
        std::string p = path(name);
        EXPECT_EQ(tools::createResourceFile(p.c_str(), title, 0, platform), tools::RSC_OK);
        return p;
    }

    std::int32_t open(const std::string& p, std::uint32_t mode = tools::RF_MODE_WRITE,
                      tools::ResourceOwner* owner = nullptr)
    {
        std::int32_t handle = 0;
        EXPECT_EQ(tools::openFileForOwner(&handle, p.c_str(), mode, owner), tools::RSC_OK) << p;
        return handle;
    }

    std::int32_t add(std::int32_t handle, tools::ResourceId id, const std::string& data, const char* alias = nullptr,
                     tools::ResourceType type = TYPE_TEST)
    {
        return tools::addResource(handle, type, id, data.data(), static_cast<std::uint32_t>(data.size()), alias);
    }

    // The data of a resource, or "<error N>" when it cannot be loaded.
    std::string loadText(std::int32_t handle, tools::ResourceId id, const char* alias = nullptr,
                         tools::ResourceType type = TYPE_TEST)
    {
        void* data = tools::load(handle, type, id, alias);
        if (!data) return "<error " + std::to_string(tools::resourceError()) + ">";
        std::uint32_t size = 0;
        tools::queryResource(&size, sizeof size, data, tools::QUERY_SIZE_IN_MEMORY);
        std::string text(static_cast<const char*>(data), size);
        tools::freeResource(data);
        return text;
    }

    std::string bytes(const std::string& p) const { return tools_test::readWholeFile(p); }
    void write(const std::string& p, const std::string& content) const
    {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    }

    tools_test::TempDir dir;
    // Owners outlive every handle: the manager closes them in TearDown.
    tools::ResourceOwner ownerA, ownerB, ownerC;
};

// The 340-byte header of a file created without a platform and with the
// default title, with the given type-table fields.
inline std::string plainHeader(std::uint32_t tableOffset, std::uint32_t tableCount, std::uint32_t userValue = 0)
{
    std::string title = "Corvalinthos Resource File - Version 5.0";
    title += '\x1A';
    title.resize(64, '\0');
    std::string h = title + words({0x400, userValue, 0x7246696C, tableOffset, tableCount, 0, 0});
    h.resize(340, '\0');
    return h;
}

inline std::string indexEntry(std::int32_t id, std::uint32_t offset, std::uint32_t size,
                              const std::string& alias = std::string(16, '\0'), std::uint32_t deleted = 0)
{
    std::string field = alias;
    field.resize(16, '\0');
    return words({deleted, static_cast<std::uint32_t>(id), offset, size}) + field;
}

inline std::string typeEntry(tools::ResourceType type, std::uint32_t count, std::uint32_t offset)
{
    return words({0, type, count, offset, 0, 0});
}

}  // namespace resource_test
