// Fields: their description and their contents in the record buffer.
#include <cstring>
#include <string>

#include "platform/xbase/xbase_internal.h"
#include "platform/xbase/xbase_text.h"

namespace platform {

using namespace xbase;

namespace {

// The pointer goes into the table's record buffer, so it shows whichever record is loaded, or the
// one being appended, including assignments not yet written.
unsigned char* fieldBytes(XbField& field)
{
    return field.table->buffer.data() + field.layout.offset;
}

// Shared by the assigning functions. The text is cut to the field's width or padded with blanks:
// with a width of 5, "AB" is stored as "AB" and three blanks, "ABCDEFG" as "ABCDE". A null text
// leaves n at 0 and so blanks the whole field. The file is not touched here; writeChanges or
// xbAppend does that later.
std::int32_t store(XbField* field, const char* text, std::size_t length)
{
    if (field == nullptr) return XB_ERR_FIELD;
    XbTable& table = *field->table;
    return guardStatus(*table.context, [&] {
        requireRecord(table, "Assigning field");
        requireWritable(table, "Assigning field");
        std::size_t width = field->layout.length;
        std::size_t n = text ? std::min(length, width) : 0;
        unsigned char* p = fieldBytes(*field);
        if (n) std::memcpy(p, text, n);
        std::memset(p + n, DBF_BLANK, width - n);
        // A record being appended has no old image on disk to replace; xbAppend writes its buffer
        // whole, so it is not marked as changed.
        if (!table.appending) table.changed = true;
        return XB_OK;
    });
}

}  // namespace

std::int32_t xbFieldCount(const XbTable* table)
{
    return table == nullptr ? 0 : static_cast<std::int32_t>(table->fields.size());
}

XbField* xbFieldByName(XbTable* table, const char* name)
{
    // Without a table there is no context to report to, so this returns null with no report.
    if (table == nullptr) return nullptr;
    return guardHandle<XbField>(*table->context, [&]() -> XbField* {
        std::string_view wanted = name ? name : "";
        for (XbField& f : table->fields)
            if (equalsNoCase(f.layout.name, wanted)) return &f;
        throw XbFailure{XB_ERR_FIELD, "Finding field", std::string(wanted), "in " + table->path};
    });
}

XbField* xbFieldByNumber(XbTable* table, std::int32_t number)
{
    if (table == nullptr) return nullptr;
    return guardHandle<XbField>(*table->context, [&]() -> XbField* {
        // Numbers start at 1. The sign is tested before the cast, which would turn a negative
        // number into a huge one.
        if (number < 1 || static_cast<std::size_t>(number) > table->fields.size())
            throw XbFailure{XB_ERR_FIELD, "Finding field", "number " + std::to_string(number), "in " + table->path};
        return &table->fields[static_cast<std::size_t>(number) - 1];
    });
}

const char* xbFieldName(const XbField* field)
{
    return field ? field->layout.name.c_str() : "";
}

char xbFieldType(const XbField* field)
{
    if (field == nullptr) return 0;
    // Callers see both numeric types as 'N'; the layout keeps the stored type.
    return field->layout.type == 'F' ? 'N' : field->layout.type;
}

std::int32_t xbFieldLength(const XbField* field)
{
    return field ? static_cast<std::int32_t>(field->layout.length) : 0;
}

std::int32_t xbFieldDecimals(const XbField* field)
{
    return field ? static_cast<std::int32_t>(field->layout.decimals) : 0;
}

std::int32_t xbAssignString(XbField* field, const char* text)
{
    return store(field, text, text ? std::strlen(text) : 0);
}

std::int32_t xbAssignStringN(XbField* field, const char* text, std::size_t length)
{
    return store(field, text, length);
}

std::int32_t xbAssignLong(XbField* field, std::int32_t value)
{
    // store checks this too, but the layout is read before store is reached.
    if (field == nullptr) return XB_ERR_FIELD;
    std::string text = formatNumber(value, field->layout.length, field->layout.decimals);
    return store(field, text.data(), text.size());
}

std::int32_t xbBlankField(XbField* field)
{
    return store(field, nullptr, 0);
}

// Copies the field at its full width, padding included, into a string shared by the whole context.
// The result holds until the next call for any field of that context.
const char* xbFieldText(XbField* field)
{
    if (field == nullptr) return "";
    std::string& text = field->table->context->fieldText;
    text.assign(reinterpret_cast<const char*>(fieldBytes(*field)), field->layout.length);
    return text.c_str();
}

}  // namespace platform
