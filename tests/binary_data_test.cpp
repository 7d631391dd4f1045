/*
 * Checks that the compiled-in images can be found by resource name, that their bytes have the
 * shape of whole PNGs, and that the generated sources hold one image each. Lookups are compared
 * with a table of expected names, files, sizes and hashes, and the hash rule is repeated here so
 * that a colliding name can be made for it. The order tile, credits, map is shared by the table,
 * the generated name lists and the numbered source files, so a new image has to take the same
 * place in each.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
    // The lookup rule: hash = 31 * hash + byte, the byte as a signed char.
    std::uint32_t name_hash (const char* name)
    {
        std::uint32_t hash = 0;
        // Null and the empty string both give 0. Unsigned arithmetic wraps at 32 bits, and "ab"
        // gives 31 * 97 + 98 = 3105.
        if (name != nullptr)
            for (; *name != 0; ++name)
                hash = 31u * hash + (std::uint32_t) (std::int32_t) (signed char) *name;
        return hash;
    }

    std::uint32_t big_endian (const char* p)
    {
        // Through unsigned char, bytes from 0x80 up are not sign-extended. The bytes 00 00 0B 3B
        // give 11 * 256 + 59 = 2875.
        const auto* b = reinterpret_cast<const unsigned char*> (p);
        return ((std::uint32_t) b[0] << 24) | ((std::uint32_t) b[1] << 16) | ((std::uint32_t) b[2] << 8) | b[3];
    }

    struct image_case
    {
        const char* name;
        const char* file;
        const char* data;
        int size;
        std::uint32_t hash;
        std::uint32_t png_width, png_height;
        int colour_type;
    };

    const image_case images[] = {
        { "tile_png", "tile.png", BinaryData::tile_png, BinaryData::tile_pngSize, 2189307160u, 128, 128, 3 },
        { "credits_png", "credits.png", BinaryData::credits_png, BinaryData::credits_pngSize, 4009539844u, 148, 46, 3 },
        { "map_png", "map.png", BinaryData::map_png, BinaryData::map_pngSize, 837056710u, 2875, 1900, 2 },
    };

    // A file that cannot be opened gives an empty string, so callers test empty() to learn whether
    // it was there.
    std::string read_file (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
}

TEST (binary_data, images_are_found_by_resource_name)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto& c = images[i];
        SCOPED_TRACE (c.name);

        EXPECT_EQ (name_hash (c.name), c.hash);
        EXPECT_STREQ (BinaryData::namedResourceList[i], c.name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], c.file);

        int size = -1;
        // Compares pointers, not contents: the lookup must return the very array.
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.data);
        EXPECT_EQ (size, c.size);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (c.name), c.file);

        // A whole PNG of the agreed shape, followed by two zero bytes.
        ASSERT_GT (c.size, 33);
        // The signature (8 bytes) and the IHDR chunk (4 length, 4 type, 13 data, 4 checksum) fill
        // the 33 bytes required above, which keeps the offsets up to 25 inside the image.
        EXPECT_EQ (std::memcmp (c.data, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ (std::memcmp (c.data + 12, "IHDR", 4), 0);
        EXPECT_EQ (big_endian (c.data + 16), c.png_width);
        EXPECT_EQ (big_endian (c.data + 20), c.png_height);
        EXPECT_EQ (c.data[24], 8);
        EXPECT_EQ (c.data[25], c.colour_type);
        // IEND carries no data, so its type and checksum are the last 8 bytes.
        EXPECT_EQ (std::memcmp (c.data + c.size - 8, "IEND", 4), 0);
        EXPECT_EQ (c.data[c.size], 0);
        EXPECT_EQ (c.data[c.size + 1], 0);
    }
}

TEST (binary_data, other_names_find_nothing)
{
    for (const char* name : { "tile.png", "", "TILE_PNG", "map", "credits_png " })
    {
        SCOPED_TRACE (name);
        // Starting from -1 tells a lookup that writes 0 from one that leaves size alone.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// The framework's generated lookup passes the name straight to strcmp, so a null
// name crashes instead of returning null. Enable once the generated unit checks it.
TEST (binary_data, DISABLED_null_name_has_no_file_name)
{
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (binary_data, lookup_goes_by_hash_alone)
{
    // Raising one byte by 1 and lowering the next by 31 keeps the hash.
    const char* twin = "tile_qOg";
    // 'p' (112) to 'q' (113) adds 31 * 1, and 'n' (110) to 'O' (79) takes 31 away.
    ASSERT_EQ (name_hash (twin), name_hash ("tile_png"));

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (twin, size), BinaryData::tile_png);
    EXPECT_EQ (size, BinaryData::tile_pngSize);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (twin), nullptr);
}

TEST (binary_data, one_generated_unit_per_image_in_table_order)
{
    const std::string dir = PEXAL_BINARY_DATA_DIR;
    const char* const units[] = { "tile_png", "credits_png", "map_png" };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (units[i]);
        const auto code = read_file (dir + "/BinaryData" + std::to_string (i + 1) + ".cpp");
        // Stops here on a missing file, because the searches for absent text below would pass on
        // an empty string.
        ASSERT_FALSE (code.empty());
        EXPECT_NE (code.find (std::string ("const char* ") + units[i] + " "), std::string::npos);

        for (int j = 0; j < 3; ++j)
            if (j != i)
                EXPECT_EQ (code.find (std::string ("const char* ") + units[j] + " "), std::string::npos);

        const bool has_lookup = code.find ("getNamedResource (") != std::string::npos;
        EXPECT_EQ (has_lookup, i == 0);
    }

    EXPECT_TRUE (read_file (dir + "/BinaryData4.cpp").empty());
}
