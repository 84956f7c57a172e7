// Little-endian byte codec for every file format and every block of a
// compiled module.
//
// Structures are read and written field by field at any alignment; nothing
// casts a pointer into a buffer. ByteReader and ByteWriter keep a sticky
// failure flag instead of throwing: a caller reads or writes a whole record
// and then asks ok() once, and nothing past the end is ever touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {

inline std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
// The few formats that store a field high byte first (the inner nodes of
// compact index files).
inline std::uint32_t getBig32(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline void putBig32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline double getDouble(const unsigned char* p)
{
    std::uint64_t bits = get32(p) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void putDouble(unsigned char* p, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    put32(p, static_cast<std::uint32_t>(bits));
    put32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}
inline float getFloat(const unsigned char* p)
{
    std::uint32_t bits = get32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void putFloat(unsigned char* p, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(p, bits);
}

// Bounds-checked reading cursor over a byte range it does not own.
class ByteReader {
public:
    ByteReader(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

    std::uint8_t u8() { return take(1) ? data_[pos_ - 1] : 0; }
    std::uint16_t u16() { return take(2) ? get16(data_ + pos_ - 2) : 0; }
    std::uint32_t u32() { return take(4) ? get32(data_ + pos_ - 4) : 0; }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return take(4) ? getFloat(data_ + pos_ - 4) : 0.0f; }
    double f64() { return take(8) ? getDouble(data_ + pos_ - 8) : 0.0; }
    // Copies n bytes out; on failure the destination is zero-filled.
    void bytes(void* out, std::size_t n)
    {
        if (take(n)) std::memcpy(out, data_ + pos_ - n, n);
        else if (n) std::memset(out, 0, n);
    }
    // A view of the next n bytes, valid while the underlying buffer is.
    std::string_view view(std::size_t n)
    {
        if (!take(n)) return {};
        return {reinterpret_cast<const char*>(data_ + pos_ - n), n};
    }
    void skip(std::size_t n) { take(n); }
    // Moves to an absolute offset; an offset past the end fails the reader.
    void seek(std::size_t offset)
    {
        if (offset > size_) failed_ = true;
        else pos_ = offset;
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    std::size_t size() const { return size_; }
    bool ok() const { return !failed_; }

private:
    bool take(std::size_t n)
    {
        if (failed_ || n > size_ - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Bounds-checked writing cursor over a fixed buffer it does not own.
class ByteWriter {
public:
    ByteWriter(void* data, std::size_t size) : data_(static_cast<unsigned char*>(data)), size_(size) {}

    void u8(std::uint8_t v)
    {
        if (take(1)) data_[pos_ - 1] = v;
    }
    void u16(std::uint16_t v)
    {
        if (take(2)) put16(data_ + pos_ - 2, v);
    }
    void u32(std::uint32_t v)
    {
        if (take(4)) put32(data_ + pos_ - 4, v);
    }
    void f32(float v)
    {
        if (take(4)) putFloat(data_ + pos_ - 4, v);
    }
    void f64(double v)
    {
        if (take(8)) putDouble(data_ + pos_ - 8, v);
    }
    void bytes(const void* src, std::size_t n)
    {
        if (take(n) && n) std::memcpy(data_ + pos_ - n, src, n);
    }
    void zeros(std::size_t n)
    {
        if (take(n) && n) std::memset(data_ + pos_ - n, 0, n);
    }
    void seek(std::size_t offset)
    {
        if (offset > size_) failed_ = true;
        else pos_ = offset;
    }

    std::size_t position() const { return pos_; }
    bool ok() const { return !failed_; }

private:
    bool take(std::size_t n)
    {
        if (failed_ || n > size_ - pos_) {
            failed_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }

    unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Appending little-endian writer into a growing byte vector.
class ByteBuffer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v)
    {
        unsigned char b[2];
        put16(b, v);
        bytes_.insert(bytes_.end(), b, b + 2);
    }
    void u32(std::uint32_t v)
    {
        unsigned char b[4];
        put32(b, v);
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    void f64(double v)
    {
        unsigned char b[8];
        putDouble(b, v);
        bytes_.insert(bytes_.end(), b, b + 8);
    }
    void bytes(const void* src, std::size_t n)
    {
        const unsigned char* p = static_cast<const unsigned char*>(src);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    // Overwrites a field already appended, for sizes known only at the end.
    void patch16(std::size_t offset, std::uint16_t v) { put16(bytes_.data() + offset, v); }
    void patch32(std::size_t offset, std::uint32_t v) { put32(bytes_.data() + offset, v); }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<unsigned char>& data() const { return bytes_; }
    std::vector<unsigned char>& data() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace platform
