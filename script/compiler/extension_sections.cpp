// The record loaders of extension tables: routines and classes become
// prototypes, constants named constants, types type definitions.
#include "platform/byte_codec.h"
#include "script/compiler/class_map.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/constants.h"
#include "script/compiler/extension_format.h"
#include "script/compiler/extension_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/type_defs.h"

namespace compiler {

namespace {

// A name of a table as a key: an empty name is key 0.
bool readNameKey(CompilerContext& context, ExtensionReader& in, std::size_t maxLength, NameKey& key)
{
    std::string_view text;
    if (!in.name(text, maxLength)) return false;
    // The view points into the table's own bytes, so the text is registered here and only its key
    // goes on. An empty name still succeeds with key 0; a caller for whom a name is required tests
    // the key itself.
    key = text.empty() ? 0 : registerName(context, text);
    return true;
}

// A type word, followed for user types and classes by the type's name.
bool readTypeWord(CompilerContext& context, ExtensionReader& in, std::uint16_t& type, std::uint16_t& identifier)
{
    identifier = 0;
    if (!in.word(type)) return false;
    std::uint16_t code = valueTypeOf(type);
    // Only these two codes have a name after the word. Reading one for another type would swallow
    // the start of the next field, and everything after it in the table would be misread.
    if (code != VT_USER_TYPE && code != VT_OBJECT) return true;
    NameKey key = 0;
    if (!readNameKey(context, in, MAX_EXTENSION_NAME, key)) return false;
    // The whole type word goes back to the caller, but of the name only its id; a type character
    // on the name is dropped.
    identifier = nameIdOf(key);
    return true;
}

// The compare-mode and overload bits of a head as prototype flags; false
// when the head carries a mode bit alone.
bool headFlags(std::uint16_t head, std::uint16_t& flags, std::uint16_t& form)
{
    flags = 0;
    // No mode bits leave the flags empty, binary sets the mode flag alone, and text sets it with
    // PF_COMPARE_TEXT, so the second flag has a meaning only beside the first.
    switch (head & HEAD_COMPARE_MASK) {
        case 0:
            break;
        case HEAD_COMPARE_BINARY:
            flags |= PF_COMPARE_MODE;
            break;
        case HEAD_COMPARE_TEXT:
            flags |= PF_COMPARE_MODE | PF_COMPARE_TEXT;
            break;
        default:
            return false;
    }
    if (head & HEAD_OVERLOAD) flags |= PF_OVERLOADED;
    // What remains is the form the caller switches on. Unknown bits are kept in it on purpose:
    // they make the form match no case, and the loader then rejects the table.
    form = static_cast<std::uint16_t>(head & ~(HEAD_COMPARE_MASK | HEAD_OVERLOAD));
    return true;
}

// The argument counts and the parameters; `first` parameters are already in
// the record (the object of a member).
bool readParameters(CompilerContext& context, ExtensionReader& in, PrototypeRecord& r, std::uint16_t first)
{
    std::uint16_t minimum = 0, maximum = 0;
    if (!in.word(minimum) || !in.word(maximum)) return false;
    // Checked before the record is touched, because the loop below writes one slot for each
    // parameter. The sum is computed as int, so a maximum of 65535 with `first` 1 is 65536 and
    // does not wrap round to 0.
    if (minimum > maximum || maximum + first > MAX_PARAMETERS) return false;
    // The stored counts include the parameters already present. A method with counts 1 and 2 in
    // the table and `first` 1 is stored with 2 and 3, and the loop then fills slots 1 and 2.
    r.set(PR_MIN_ARGS, static_cast<std::uint16_t>(minimum + first));
    r.setParameterCount(static_cast<std::uint16_t>(maximum + first));
    for (std::uint16_t i = first; i < maximum + first; ++i) {
        std::uint16_t type = 0, identifier = 0;
        if (!readTypeWord(context, in, type, identifier)) return false;
        // Slot i starts PARAMETER_SIZE * i bytes into the parameter area, with the type word first
        // and the type's name id two bytes after it.
        r.set(PR_PARAMETERS + PARAMETER_SIZE * i, type);
        r.set(PR_PARAMETERS + PARAMETER_SIZE * i + 2, identifier);
    }
    return true;
}

// Splits a key over two fields, the id as a word and the type character as a single byte. Both
// have to be written for the name to be complete.
void setName(PrototypeRecord& r, NameKey name)
{
    r.set(PR_NAME, nameIdOf(name));
    r.bytes[PR_TYPE_CHAR] = static_cast<unsigned char>(typeCharOf(name));
}

}  // namespace

// Reads one record on each pass: head, name, routine number, return type and parameters, where the
// form decides which of the middle fields are present. A prototype is appended only after its last
// field was read, so a record cut short adds nothing to the set.
bool loadExtensionRoutines(CompilerContext& context, NameKey module, ExtensionReader& in)
{
    for (;;) {
        std::uint16_t head = 0;
        if (!in.word(head)) return false;
        // The end mark stands where a head would, so it must be recognised before its bits are
        // taken apart as flags.
        if (head == EXTENSION_END) return true;
        std::uint16_t flags = 0, form = 0;
        if (!headFlags(head, flags, form)) return false;
        std::uint16_t kind = 0;
        switch (form) {
            case HEAD_FUNCTION:
                kind = PROTO_FUNCTION;
                break;
            case HEAD_STATEMENT:
                kind = PROTO_STATEMENT;
                break;
            case HEAD_NO_NUMBER:
                kind = PROTO_SCRIPT_SUB;
                flags |= PF_NO_ROUTINE_NUMBER;
                break;
            default:
                return false;
        }
        // A fresh record for each routine: fields that its form does not carry keep their starting
        // values instead of those of the routine before.
        PrototypeRecord r;
        r.set(PR_FLAGS, flags);
        // The kind takes four bytes in the record, so it is not written with `set` like the word
        // fields around it.
        platform::put32(r.bytes + PR_KIND, kind);
        NameKey name = 0;
        if (!readNameKey(context, in, MAX_EXTENSION_NAME, name) || name == 0) return false;
        setName(r, name);
        // This form has no number in the table. Reading one would take the first word of the
        // parameter counts; the flag set above tells later users of the prototype that the number
        // is absent.
        if (form != HEAD_NO_NUMBER) {
            std::uint16_t number = 0;
            if (!in.word(number)) return false;
            r.set(PR_ROUTINE, number);
        }
        if (form == HEAD_FUNCTION) {
            std::uint16_t type = 0, identifier = 0;
            if (!readTypeWord(context, in, type, identifier)) return false;
            r.set(PR_RETURN_TYPE, type);
            r.set(PR_RETURN_ID, identifier);
        }
        r.set(PR_MODULE, nameIdOf(module));
        if (!readParameters(context, in, r, 0)) return false;
        appendPrototype(context, r);
    }
}

// Each record is a type word, a name and a value whose length follows from the type. An unknown
// type therefore ends the loading: without its length the next record cannot be found.
bool loadExtensionConstants(CompilerContext& context, ExtensionReader& in)
{
    for (;;) {
        std::uint16_t type = 0;
        if (!in.word(type)) return false;
        if (type == EXTENSION_END) return true;
        NameKey name = 0;
        if (!readNameKey(context, in, MAX_CONSTANT_NAME, name) || name == 0) return false;
        const std::uint16_t nameId = nameIdOf(name);
        // Within one set a name names one constant; other sets it shadows.
        if (ownConstantNamed(context, nameId)) {
            reportError(context, MSG_NAME_IN_USE);
            // A duplicate is no malformed table: it is reported and the compilation abandoned,
            // while the other failures here return false and leave the message to the caller.
            abortCompile(context, ABORT_REPORTED);
        }
        switch (type) {
            case VT_INTEGER: {
                std::uint16_t v = 0;
                if (!in.word(v)) return false;
                // The word is read unsigned and reinterpreted, so 0xFFFF becomes -1. The value is
                // handed over by address, and the type passed with it says how wide it is.
                std::int16_t value = static_cast<std::int16_t>(v);
                addConstant(context, nameId, type, 0, &value);
                break;
            }
            case VT_LONG:
            case VT_SINGLE: {
                // Both types take four bytes in the table; they are fetched raw and decoded
                // afterwards as an integer or a float.
                unsigned char bytes[4];
                if (!in.bytes(bytes, 4)) return false;
                if (type == VT_LONG) {
                    std::int32_t value = static_cast<std::int32_t>(platform::get32(bytes));
                    addConstant(context, nameId, type, 0, &value);
                } else {
                    float value = platform::getFloat(bytes);
                    addConstant(context, nameId, type, 0, &value);
                }
                break;
            }
            case VT_DOUBLE: {
                unsigned char bytes[8];
                if (!in.bytes(bytes, 8)) return false;
                double value = platform::getDouble(bytes);
                addConstant(context, nameId, type, 0, &value);
                break;
            }
            case VT_STRING: {
                // A text longer than a run-time string makes the table malformed.
                std::string_view text;
                // Unlike a name, the text may be empty. It ends at the first NUL, so a constant
                // from a table cannot contain one.
                if (!in.name(text, MAX_CONSTANT_TEXT)) return false;
                // Every use of a named constant shares its one copy in the data area.
                addStringConstant(context, nameId, text);
                break;
            }
            case VT_OBJECT: {
                NameKey className = 0;
                std::uint32_t v = 0;
                // The class name comes before the value, and an empty one is accepted here, since
                // only the constant's own name is required.
                if (!readNameKey(context, in, MAX_EXTENSION_NAME, className) || !in.dword(v)) return false;
                std::int32_t value = static_cast<std::int32_t>(v);
                addConstant(context, nameId, type, nameIdOf(className), &value);
                break;
            }
            default:
                return false;
        }
    }
}

// Adds one definition per record between beginTypeDef and endTypeDef. The members go to the
// definition that is open, so they carry no reference to their type, and one definition must be
// closed before the next is begun.
bool loadExtensionTypes(CompilerContext& context, NameKey module, ExtensionReader& in)
{
    for (;;) {
        std::uint16_t kind = 0;
        if (!in.word(kind)) return false;
        if (kind == EXTENSION_END) return true;
        if (kind != TYPEDEF_DIALOG && kind != TYPEDEF_USER) return false;
        NameKey name = 0;
        if (!readNameKey(context, in, MAX_EXTENSION_NAME, name) || name == 0) return false;
        beginTypeDef(context, kind, nameIdOf(name), nameIdOf(module), 0);
        // A dialog type consists of its name alone; after it the next record's kind follows, not a
        // member count.
        if (kind == TYPEDEF_USER) {
            std::uint16_t count = 0;
            if (!in.word(count)) return false;
            for (std::uint16_t i = 0; i < count; ++i) {
                NameKey member = 0;
                std::uint16_t type = 0;
                if (!readNameKey(context, in, MAX_EXTENSION_NAME, member) || member == 0 || !in.word(type))
                    return false;
                NameKey typeName = 0;
                if (valueTypeOf(type) == VT_USER_TYPE && !readNameKey(context, in, MAX_EXTENSION_NAME, typeName))
                    return false;
                // A table has no bounds to give an array member.
                if (isArray(type)) return false;
                // The member's own name goes in as an id, its type's name as a whole key, which
                // stays 0 for a type that needs none.
                addTypeMember(context, type, nameIdOf(member), typeName);
            }
        }
        if (endTypeDef(context) != 0) return false;
    }
}

bool loadExtensionClasses(CompilerContext& context, NameKey module, ExtensionReader& in)
{
    for (;;) {
        // A class record begins with a name instead of a kind word, so the end mark has to be
        // looked at without being taken: if it is not there, the same bytes are the start of the
        // name. When the table runs out, the look-ahead says no and reading the name then fails.
        if (in.nextWordIs(EXTENSION_END)) {
            std::uint16_t end = 0;
            return in.word(end);
        }
        NameKey className = 0, extension = 0;
        std::uint16_t classId = 0;
        if (!readNameKey(context, in, MAX_EXTENSION_NAME, className) || className == 0 || !in.word(classId) ||
            !readNameKey(context, in, MAX_EXTENSION_NAME, extension))
            return false;
        const std::uint16_t classNameId = nameIdOf(className);
        // The definition of a class is closed without members. Its methods and properties become
        // prototypes, which refer to the class through its name id.
        beginTypeDef(context, TYPEDEF_CLASS, classNameId, nameIdOf(module), classId);
        endTypeDef(context);
        if (extension != 0) addClassMap(context, classNameId, nameIdOf(extension));
        for (;;) {
            std::uint16_t head = 0;
            if (!in.word(head)) return false;
            // Ends the members of this class only; the outer loop then looks for another class or
            // for the end of the section.
            if (head == MEMBER_END) break;
            std::uint16_t flags = 0, form = 0;
            if (!headFlags(head, flags, form)) return false;
            std::uint16_t kind = 0;
            switch (form) {
                case MEMBER_METHOD:
                    kind = PROTO_METHOD;
                    break;
                // Both forms give the same kind. A default member differs in having no name in the
                // table, which is why the code below tests the form and not the kind.
                case MEMBER_METHOD_WITH_RESULT:
                case MEMBER_DEFAULT:
                    kind = PROTO_METHOD_WITH_RESULT;
                    break;
                case MEMBER_PROPERTY_READ:
                    kind = PROTO_PROPERTY_READ;
                    break;
                case MEMBER_PROPERTY_WRITE:
                    kind = PROTO_PROPERTY_WRITE;
                    break;
                default:
                    return false;
            }
            PrototypeRecord r;
            // Members of different classes share names: the object, their
            // first parameter, tells them apart.
            r.set(PR_FLAGS, static_cast<std::uint16_t>(flags | PF_OVERLOADED));
            platform::put32(r.bytes + PR_KIND, kind);
            // For a default member the routine number follows the head directly, and the record's
            // name fields stay as they started.
            if (form != MEMBER_DEFAULT) {
                NameKey name = 0;
                if (!readNameKey(context, in, MAX_EXTENSION_NAME, name) || name == 0) return false;
                setName(r, name);
            }
            std::uint16_t number = 0;
            if (!in.word(number)) return false;
            r.set(PR_ROUTINE, number);
            // The forms that yield a value have a type word here. A plain method and a property
            // write have none, so their parameter counts come next.
            if (form == MEMBER_METHOD_WITH_RESULT || form == MEMBER_PROPERTY_READ || form == MEMBER_DEFAULT) {
                std::uint16_t type = 0, identifier = 0;
                if (!readTypeWord(context, in, type, identifier)) return false;
                r.set(PR_RETURN_TYPE, type);
                r.set(PR_RETURN_ID, identifier);
            }
            r.set(PR_MODULE, nameIdOf(module));
            // Slot 0 is the object itself, which the table does not list. The call below passes 1
            // so that the listed parameters start at slot 1 and both counts include the object.
            r.set(PR_PARAMETERS, VT_OBJECT);
            r.set(PR_PARAMETERS + 2, classNameId);
            if (!readParameters(context, in, r, 1)) return false;
            appendPrototype(context, r);
        }
    }
}

}  // namespace compiler
