#include "script/compiler/builtin_table.h"

namespace compiler {

namespace {

constexpr std::size_t IMAGE_SIZE = builtins::encodedSize();

constexpr builtins::ByteImage<IMAGE_SIZE> encodeImage()
{
    builtins::ByteImage<IMAGE_SIZE> image;
    builtins::encodeBuiltins(image);
    return image;
}

constexpr builtins::ByteImage<IMAGE_SIZE> IMAGE = encodeImage();

}  // namespace

std::span<const unsigned char> builtinTable()
{
    return {IMAGE.bytes.data(), IMAGE.size};
}

}  // namespace compiler
