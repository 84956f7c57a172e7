/*
 * Runs a flat list of operations that moves data between a native layout and a file layout.
 * runConversion checks the request and starts an Interpreter, whose range method hands each
 * operation to group, structBegin, structEnd or scalar; group calls range again for its body. Two
 * offsets, one per side, advance together, and the direction decides which one is the source. With
 * convert off, the same walk writes no data and only works out the result size. The first result
 * other than CONVERT_OK stops the run.
 */
#include "tools/lib/conversion_interpreter.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "platform/byte_codec.h"
#include "tools/lib/double_formats.h"

namespace tools {

namespace {

// Bytes an operation's item takes on both sides.
std::uint64_t widthOf(std::int32_t code)
{
    // The range tests depend on the numeric order of the operation codes, so a new code must be
    // placed in the group of its width. Codes outside the groups get 0 and move no data.
    if (code == OP_COPY1) return 1;
    if (code >= OP_COPY2 && code <= OP_SWAP2_ALT) return 2;
    if (code >= OP_COPY4 && code <= OP_SWAP_IN_HALVES_ALT) return 4;
    if (code >= OP_COPY8 && code <= OP_VAX_DOUBLE_ALT) return 8;
    return 0;
}

// Positions are offsets from the start of each side's data, so the result
// does not depend on where the buffers lie in memory.
std::uint64_t alignUp(std::uint64_t position, std::int64_t alignment)
{
    // Alignments of 1, 0 or less mean no padding.
    if (alignment <= 1) return position;
    auto a = static_cast<std::uint64_t>(alignment);
    // Division rather than masking also serves alignments that are not powers of two: position 5
    // with alignment 4 gives 8 / 4 * 4 = 8.
    return (position + a - 1) / a * a;
}

std::uint64_t alignFrom(std::uint64_t position, std::uint64_t origin, std::int64_t alignment)
{
    return origin + alignUp(position - origin, alignment);
}

// The 32-bit value of a stored integer item decoded by its operation.
std::int32_t decodeCount(const unsigned char* p, std::int32_t code)
{
    // One-byte counts are unsigned and two-byte counts are sign-extended, just as countFromData
    // treats native values, so measuring and converting agree on a count. Bytes FF FE under
    // OP_SWAP2 give -2.
    switch (code) {
        case OP_COPY1:
            return p[0];
        case OP_COPY2:
            return static_cast<std::int16_t>(platform::get16(p));
        case OP_SWAP2:
        case OP_SWAP2_ALT:
            return static_cast<std::int16_t>((p[0] << 8) | p[1]);
        case OP_COPY4:
            return static_cast<std::int32_t>(platform::get32(p));
        case OP_SWAP_HALVES:
        case OP_SWAP_HALVES_ALT: {
            std::uint32_t w = platform::get32(p);
            return static_cast<std::int32_t>((w << 16) | (w >> 16));
        }
        case OP_REVERSE4:
        case OP_REVERSE4_ALT:
            return static_cast<std::int32_t>(platform::getBig32(p));
        default: {  // bytes swapped within each half
            const unsigned char b[4] = {p[1], p[0], p[3], p[2]};
            return static_cast<std::int32_t>(platform::get32(b));
        }
    }
}

// One item from in to out (which may be the same bytes).
void transform(std::int32_t code, std::int32_t direction, const unsigned char* in, unsigned char* out,
               std::uint64_t width)
{
    unsigned char item[8];
    // The item is copied aside first because out may be the same bytes as in. The array limits
    // width to 8.
    std::copy(in, in + width, item);
    static constexpr std::size_t SWAP2[] = {1, 0};
    static constexpr std::size_t HALVES[] = {2, 3, 0, 1};
    static constexpr std::size_t REVERSE4[] = {3, 2, 1, 0};
    static constexpr std::size_t IN_HALVES[] = {1, 0, 3, 2};
    static constexpr std::size_t REVERSE8[] = {7, 6, 5, 4, 3, 2, 1, 0};
    auto permute = [&](const std::size_t* order, std::size_t n) {
        // Each order table is its own inverse, so one table serves both directions: HALVES turns A
        // B C D into C D A B, and again into A B C D.
        for (std::size_t i = 0; i < n; ++i) out[i] = item[order[i]];
    };
    switch (code) {
        case OP_SWAP2:
        case OP_SWAP2_ALT:
            permute(SWAP2, 2);
            break;
        case OP_SWAP_HALVES:
        case OP_SWAP_HALVES_ALT:
            permute(HALVES, 4);
            break;
        case OP_REVERSE4:
        case OP_REVERSE4_ALT:
            permute(REVERSE4, 4);
            break;
        case OP_SWAP_IN_HALVES:
        case OP_SWAP_IN_HALVES_ALT:
            permute(IN_HALVES, 4);
            break;
        case OP_REVERSE8:
        case OP_REVERSE8_ALT:
            permute(REVERSE8, 8);
            break;
        case OP_SKIP8:
        case OP_SKIP8_ALT:
            // Nothing is written, so the destination keeps the bytes it had.
            break;
        case OP_VAX_DOUBLE:
        case OP_VAX_DOUBLE_ALT:
            if (direction == FROM_FILE)
                vaxToIeee(item, out);
            else
                ieeeToVax(item, out);
            break;
        default:
            std::copy(item, item + width, out);
            break;
    }
}

class Interpreter {
public:
    // Only references are kept, so both objects must outlive the interpreter. The offsets start at
    // 0, so each run needs a new one.
    Interpreter(ConversionRun& run, const ConversionProgram& program) : run_(run), program_(program) {}

    std::int32_t execute()
    {
        const std::vector<ConversionOperation>& ops = program_.operations;
        if (std::int32_t result = range(0, ops.size(), 0); result != CONVERT_OK) return result;
        // Pads the end as for the largest item, so that results can follow one another. In this
        // class the size fields align the native side and the alignment fields the file side.
        if (run_.direction == TO_FILE)
            run_.resultSize = alignUp(file_, program_.largestAlignment);
        else
            run_.resultSize = alignUp(native_, program_.largestSize);
        return CONVERT_OK;
    }

private:
    // Where an open structure starts on each side; its end is padded relative to these offsets.
    struct Open {
        std::uint64_t native, file;
    };

    bool fromFile() const { return run_.direction == FROM_FILE; }
    std::uint64_t& sourcePosition() { return fromFile() ? file_ : native_; }
    std::uint64_t& destinationPosition() { return fromFile() ? native_ : file_; }
    // The code tells which side ran out: the file's data when reading from a file, the native
    // buffer when writing to one.
    std::int32_t shortSource() const { return fromFile() ? CONVERT_SHORT_DATA : CONVERT_SHORT_BUFFER; }

    std::int32_t range(std::size_t begin, std::size_t end, std::size_t depth)
    {
        for (std::size_t i = begin; i < end; ++i) {
            const ConversionOperation& op = program_.operations[i];
            std::int32_t result = CONVERT_OK;
            if (op.code == OP_GROUP) {
                // The body is cut at the end of the enclosing range, and a negative length counts
                // as 0. A group at 2 with length 3 has its body at 3 to 5 and bodyEnd 6.
                std::size_t bodyEnd = std::min(end, i + 1 + static_cast<std::size_t>(std::max(op.bodyLength, 0)));
                result = group(i, bodyEnd, depth);
                // The loop's increment then continues with the first operation after the body.
                i = bodyEnd - 1;
            } else if (op.code == OP_STRUCT_BEGIN) {
                result = structBegin(op);
            } else if (op.code == OP_STRUCT_END) {
                result = structEnd(op);
            } else {
                result = scalar(i);
            }
            if (result != CONVERT_OK) return result;
        }
        return CONVERT_OK;
    }

    std::int32_t group(std::size_t at, std::size_t bodyEnd, std::size_t depth)
    {
        // Limits the recursion between group and range, whatever the program's nesting.
        if (depth >= MAX_NESTING) return CONVERT_NO_MEMORY;
        std::int32_t count = program_.operations[at].count;
        if (count == 0)
            if (std::int32_t read = countFromData(at, count); read != CONVERT_OK) return read;
        // A negative count, which can come from the data, runs the body zero times instead of
        // failing as it does in scalar.
        for (std::int32_t k = 0; k < count; ++k) {
            // Alignment alone can carry the source offset past the end, so this is checked before
            // each repetition. Standing exactly at the end is still allowed.
            if (k > 0 && sourcePosition() > run_.sourceSize) return shortSource();
            // Remembered to detect a body without effect, so that a huge count over an empty body
            // ends after one pass.
            std::uint64_t native = native_, file = file_;
            std::size_t open = open_.size();
            if (std::int32_t result = range(at + 1, bodyEnd, depth + 1); result != CONVERT_OK) return result;
            // A body that moved nothing does the same again every time.
            if (native == native_ && file == file_ && open == open_.size()) break;
        }
        return CONVERT_OK;
    }

    std::int32_t structBegin(const ConversionOperation& op)
    {
        native_ = alignUp(native_, op.size);
        file_ = alignUp(file_, op.alignment);
        if (open_.size() >= MAX_NESTING) return CONVERT_NO_MEMORY;
        // Pushed after aligning, so the recorded start excludes the padding in front of the
        // structure.
        open_.push_back({native_, file_});
        return CONVERT_OK;
    }

    std::int32_t structEnd(const ConversionOperation& op)
    {
        if (open_.empty()) return CONVERT_UNMATCHED_END;
        Open begun = open_.back();
        open_.pop_back();
        if (op.size > 1 || op.alignment > 1) {
            // Trailing padding counts from the structure's own start: begun at 8, now at 13 and
            // with size 4, the native offset becomes 8 + 8 = 16.
            native_ = alignFrom(native_, begun.native, op.size);
            file_ = alignFrom(file_, begun.file, op.alignment);
        }
        return CONVERT_OK;
    }

    std::int32_t scalar(std::size_t at)
    {
        const ConversionOperation& op = program_.operations[at];
        std::int32_t count = op.count;
        // The count must be read before the offsets are aligned, because countFromData expects
        // native_ directly behind the previous item.
        if (count == 0)
            if (std::int32_t read = countFromData(at, count); read != CONVERT_OK) return read;
        if (count < 0) return CONVERT_BAD_DATA_COUNT;
        native_ = alignUp(native_, op.size);
        file_ = alignUp(file_, op.alignment);
        std::uint64_t width = widthOf(op.code);
        // Cannot overflow: the width is at most 8 and the count is below 2 to the power 31.
        std::uint64_t bytes = width * static_cast<std::uint64_t>(count);
        std::uint64_t from = sourcePosition();
        std::uint64_t to = destinationPosition();
        if (bytes > 0) {
            // Subtracting from the size instead of adding to the offset keeps the comparison from
            // wrapping around. The source is checked when only measuring too; the destination only
            // when data is written.
            if (from > run_.sourceSize || bytes > run_.sourceSize - from) return shortSource();
            if (run_.convert) {
                if (to > run_.destinationCapacity || bytes > run_.destinationCapacity - to) return CONVERT_SHORT_BUFFER;
                // Here bytes is above 0, so width is too and the loop advances.
                for (std::uint64_t k = 0; k < bytes; k += width)
                    transform(op.code, run_.direction, run_.source + from + k, run_.destination + to + k, width);
            }
        }
        if (fromFile() && !run_.convert && count > 0) {
            // While measuring there is no converted copy to take a later count from, so the last
            // item's place in the file is kept. With file_ at 12 and three 4-byte items it is 12 +
            // 12 - 4 = 20.
            lastFileItem_ = file_ + bytes - width;
            haveLastFileItem_ = true;
        }
        native_ += bytes;
        file_ += bytes;
        return CONVERT_OK;
    }

    // The count of an operation whose own count is 0: the value of the last
    // item of the integer operation just before it.
    std::int32_t countFromData(std::size_t at, std::int32_t& count)
    {
        if (at == 0) return CONVERT_BAD_DATA_COUNT;
        const ConversionOperation& previous = program_.operations[at - 1];
        if (previous.code < OP_COPY1 || previous.code > OP_SWAP_IN_HALVES_ALT) return CONVERT_BAD_DATA_COUNT;
        if (run_.convert || !fromFile()) {
            // The native side: the source to the file, the converted data from it.
            const unsigned char* data = fromFile() ? run_.destination : run_.source;
            std::uint64_t size = fromFile() ? run_.destinationCapacity : run_.sourceSize;
            // The native alignment of the preceding integer serves as its width here, so values
            // other than 1, 2 and 4 are refused.
            auto width = static_cast<std::uint64_t>(previous.size);
            if (width != 1 && width != 2 && width != 4) return CONVERT_BAD_DATA_COUNT;
            // Both tests are needed: the first keeps the subtraction below from wrapping, the
            // second keeps the read inside the buffer.
            if (native_ < width || native_ > size) return CONVERT_BAD_DATA_COUNT;
            const unsigned char* p = data + native_ - width;
            if (width == 1)
                count = p[0];
            else if (width == 2)
                count = static_cast<std::int16_t>(platform::get16(p));
            else
                count = static_cast<std::int32_t>(platform::get32(p));
            return CONVERT_OK;
        }
        std::uint64_t width = widthOf(previous.code);
        // Fails when no item has been passed yet, or when the remembered one does not lie wholly
        // inside the source.
        if (!haveLastFileItem_ || lastFileItem_ > run_.sourceSize || width > run_.sourceSize - lastFileItem_)
            return CONVERT_BAD_DATA_COUNT;
        count = decodeCount(run_.source + lastFileItem_, previous.code);
        return CONVERT_OK;
    }

    ConversionRun& run_;
    const ConversionProgram& program_;
    // Offsets from the start of each side's data, not addresses.
    std::uint64_t native_ = 0;
    std::uint64_t file_ = 0;
    std::vector<Open> open_;
    std::uint64_t lastFileItem_ = 0;
    // Until this is true, lastFileItem_ has no meaning.
    bool haveLastFileItem_ = false;
};

}  // namespace

std::int32_t runConversion(ConversionRun& run, const ConversionProgram* program)
{
    // Set first, so that a failed run reports size 0.
    run.resultSize = 0;
    if (!program || program->magic != PROGRAM_MAGIC) return CONVERT_NO_PROGRAM;
    // Converting in place is accepted only for programs marked allNatural; where the two layouts
    // differ, a write could overwrite source items not yet read.
    if (run.convert && run.source == run.destination && !program->allNatural) return CONVERT_NOT_ALIGNED;
    if (isNotConvertible(*program)) return CONVERT_NOT_CONVERTIBLE;
    if (run.convert && (!run.destination || !run.source)) return CONVERT_NO_BUFFER;
    try {
        // The stack of open structures allocates memory while running, and its exception is turned
        // into a result code here.
        return Interpreter(run, *program).execute();
    } catch (const std::bad_alloc&) {
        return CONVERT_NO_MEMORY;
    }
}

}  // namespace tools
