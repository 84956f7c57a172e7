/*
 * Gathers a module's tables while its code is generated and writes them out as one block at the
 * end. During the compilation, line offsets, finished procedures and external procedures collect
 * in the context's writer. writeImageTables then takes them over, adds the variables and the used
 * types, classes and names, and stores the finished bytes in the context. Describing an item can
 * register further types, classes or names, so the order in which the tables are built matters.
 * Sizes are checked along the way, and a table that grows too large ends the compilation with the
 * out-of-memory message.
 */
#include "script/compiler/module_writer.h"

#include <algorithm>

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/data_area.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"
#include "script/compiler/variables.h"

namespace compiler {

namespace {

// The table block's size is a 16-bit count.
constexpr std::size_t TABLE_BLOCK_LIMIT = 0xFFFF;

// Doesn't return, so callers need no error path after it and may narrow a checked size straight
// away.
[[noreturn]] void tooLarge(CompilerContext& context)
{
    reportError(context, MSG_OUT_OF_MEMORY);
    abortCompile(context, ABORT_REPORTED);
}

// Returns an own copy, because the name may have been composed in the local buffer. A name without
// text gives an empty string, and one that is too long is cut to the limit.
std::string textOfName(CompilerContext& context, NameKey key)
{
    char buffer[pcode::MAX_NAME_LENGTH + 8];
    const char* text = nameText(context, key, buffer, sizeof buffer);
    std::string name = text != nullptr ? text : "";
    if (name.size() > pcode::MAX_NAME_LENGTH) name.resize(pcode::MAX_NAME_LENGTH);
    return name;
}

// Not a pure lookup: asking for the index also registers the type or class as used. Types without
// an entry in those tables give 0.
std::uint16_t typeIndexOf(CompilerContext& context, std::uint16_t typeWord, std::uint16_t identifier)
{
    switch (valueTypeOf(typeWord)) {
        case VT_DIALOG:
        case VT_USER_TYPE:
            return registerUsedType(context, identifier);
        case VT_OBJECT:
            return registerUsedClass(context, identifier);
        default:
            return 0;
    }
}

// A type that can't be found counts as 0 bytes.
std::uint16_t userTypeSize(CompilerContext& context, std::uint16_t identifier)
{
    TypeDefView type;
    return findTypeDef(context, identifier, &type) != 0 ? type.size() : 0;
}

// Adds one variable to the section and its size to the running total. The filter tells the two
// uses apart: 0 describes the variables of a procedure, another value those of the module, and
// address and size are treated differently for each.
void describeRow(CompilerContext& context, const VariableEntry& row, std::uint16_t filter, pcode::VarSection& out)
{
    pcode::VarDescriptor d;
    // For module variables only the low 14 bits count as the offset, so 0x4010 becomes 0x0010. A
    // procedure's address is taken whole and read as signed, so 0xFFFC becomes -4.
    d.offset = static_cast<std::int16_t>(filter != 0 ? row.address & 0x3FFF : row.address);
    // Keeps bits 0 to 3 and bit 14. The tests below read this reduced word, not the row's own.
    d.typeWord = static_cast<std::uint16_t>(row.typeWord & 0x400F);
    std::uint32_t bytes = valueSize(d.typeWord);
    // A single structure at module level adds the size of its type to the total. Arrays and
    // procedure variables count only what valueSize gives.
    if (valueTypeOf(d.typeWord) == VT_USER_TYPE && !isArray(d.typeWord) && filter != 0)
        bytes += userTypeSize(context, row.typeId);
    if (pcode::hasTypeIndex(d.typeWord)) d.typeIndex = typeIndexOf(context, d.typeWord, row.typeId);
    // Other variables keep the descriptor's default bounds.
    if (row.scope == 0 && isArray(d.typeWord))
        d.bounds = row.boundsId == BOUNDS_DYNAMIC ? pcode::BOUNDS_DYNAMIC : boundsInData(context, row.boundsId);
    d.name = textOfName(context, makeNameKey(row.nameId, 0));
    // Added in 32 bits so that the limit can be tested. 0xFFF0 + 0x20 gives 0x10010 and is
    // refused, where a 16-bit sum would have wrapped to 0x10.
    const std::uint32_t total = out.dataBytes + bytes;
    if (total > 0xFFFF) tooLarge(context);
    out.dataBytes = static_cast<std::uint16_t>(total);
    out.vars.push_back(std::move(d));
}

// Finds the size by really writing the value to a throwaway buffer. The same writer functions
// define the layout, so no separate size formula has to be kept in step.
template <class Write, class Value>
std::size_t measured(const Write& write, const Value& value)
{
    platform::ByteBuffer out;
    write(out, value);
    return out.data().size();
}

// A section the runtime reads with 16-bit sizes must stay below the limit.
void checkSection(CompilerContext& context, std::size_t bytes)
{
    if (bytes >= pcode::SECTION_SIZE_LIMIT) tooLarge(context);
}

// Describes a type with its named members. Looking up the members' types may register more types
// and classes, which is why the caller completes the type list first and walks the classes
// afterwards. An unknown type yields a record with only its name.
pcode::ImageTypeRecord typeRecord(CompilerContext& context, std::uint16_t identifier)
{
    pcode::ImageTypeRecord record;
    record.name = textOfName(context, makeNameKey(identifier, 0));
    TypeDefView type;
    if (findTypeDef(context, identifier, &type) == 0) return record;
    record.kind = type.kind();
    record.size = type.size();
    record.extra = type.kind() == VT_DIALOG ? type.fieldTable() : 0;
    for (std::uint16_t i = 0; i < type.memberCount(); ++i) {
        const TypeMember m = type.member(i);
        // A member without a name is skipped, so the record can hold fewer members than
        // memberCount gives.
        if (m.nameId == 0) continue;
        pcode::ImageMemberRecord member;
        member.name = textOfName(context, makeNameKey(m.nameId, 0));
        member.typeWord = m.typeWord;
        const std::uint16_t code = valueTypeOf(m.typeWord);
        // For the three types that have table entries the identifier is turned into an index; for
        // others the stored value is passed on unchanged.
        member.typeIndex = (code == VT_DIALOG || code == VT_USER_TYPE || code == VT_OBJECT)
                               ? typeIndexOf(context, m.typeWord, m.typeId)
                               : m.typeId;
        member.offset = m.offset;
        member.bounds = isArray(m.typeWord) && m.boundsId != NO_MEMBER_BOUNDS ? boundsInData(context, m.boundsId)
                                                                              : pcode::NO_BOUNDS;
        record.members.push_back(std::move(member));
    }
    return record;
}

// Identifier 0 stands for the generic class, whose name comes from the string table and not from
// the name table. An identifier that isn't a class yields an entry with only its name.
pcode::ImageClassEntry classEntry(CompilerContext& context, std::uint16_t identifier)
{
    pcode::ImageClassEntry entry;
    if (identifier == 0) {
        entry.name = compilerString(FRAG_OBJECT_CLASS);
        return entry;
    }
    entry.name = textOfName(context, makeNameKey(identifier, 0));
    TypeDefView type;
    if (!isClassName(context, identifier, &type)) return entry;
    entry.classId = type.classId();
    // A built-in class has no extension module: it carries the index that
    // the generic class carries, never the text of name identifier 0.
    entry.extensionIndex = type.module() != 0 ? registerUsedName(context, type.module()) : pcode::NO_EXTENSION;
    return entry;
}

// Reads the packed prototype into a record. The return type and the parameters go through
// externalIndex, so types used only in a declaration are registered here as well.
pcode::ExternalProcRecord externalRecord(CompilerContext& context, const ExternalProc& proc)
{
    const unsigned char* p = prototypeAt(context, proc.prototype);
    pcode::ExternalProcRecord r;
    const NameKey name = makeNameKey(prototypeWord(p, PR_NAME), static_cast<char>(prototypeWord(p, PR_TYPE_CHAR)));
    r.name = textOfName(context, name);
    r.kind = prototypeKindOf(p) == 14 ? pcode::PROC_FUNCTION : pcode::PROC_SUB;
    r.returnType = prototypeWord(p, PR_RETURN_TYPE);
    r.returnIndex = externalIndex(context, r.returnType, prototypeWord(p, PR_RETURN_ID));
    r.minArgs = prototypeWord(p, PR_MIN_ARGS);
    const std::uint16_t count = prototypeWord(p, PR_MAX_ARGS);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t type = parameterType(p, i);
        // The index is looked up with the full type word, while the record stores only the reduced
        // one.
        r.params.push_back(
            {static_cast<std::uint16_t>(type & 0x400F), externalIndex(context, type, parameterId(p, i))});
    }
    return r;
}

}  // namespace

// Notes the code offset at which the current line begins. Lines count from 1, and the first call
// for a line wins: later calls find the table already long enough and change nothing.
void buildLineTable(CompilerContext& context)
{
    const std::uint16_t line = context.messages.line;
    std::vector<std::uint16_t>& lines = context.writer.lines;
    if (line == 0 || line <= lines.size()) return;
    // The table's count word and two bytes per line.
    checkSection(context, 2 + 2 * static_cast<std::size_t>(line));
    lines.resize(line, 0);
    lines[line - 1] = codeOffset(context);
}

// Collects the rows of the current scope level, procedure rows before module rows. It must run
// while that scope is still open, because rows of another level are skipped. A filter of 0 takes
// them whatever their visibility; otherwise the private and public bits must equal the filter
// exactly.
pcode::VarSection serializeVariables(CompilerContext& context, std::uint16_t filter)
{
    pcode::VarSection section;
    const VariableTables& tables = context.variables;
    const std::uint16_t level = tables.scopeLevel;
    for (const std::vector<VariableEntry>* rows : {&tables.procedure, &tables.module}) {
        for (const VariableEntry& row : *rows) {
            if (row.nameId == 0 || row.typeWord == 0 || row.scope != level) continue;
            if (filter != 0 && (row.typeWord & (TW_PRIVATE | TW_PUBLIC)) != filter) continue;
            describeRow(context, row, filter, section);
        }
    }
    return section;
}

// Call this once the procedure's code is complete and before its scope is closed: the end is taken
// from the current code offset and the variables from the current level.
int appendProcedureRecord(CompilerContext& context, NameKey name, std::uint16_t entryLabel, std::uint16_t returnType,
                          std::uint16_t returnId)
{
    pcode::ProcedureRecord record;
    pcode::VarSection vars = serializeVariables(context, 0);
    record.codeStart = labelOffset(context, entryLabel);
    // The end is inclusive. If the next free offset is 0x120, the procedure ends at 0x11F.
    record.codeEnd = static_cast<std::uint16_t>(codeOffset(context) - 1);
    record.kind = returnType != 0 ? pcode::PROC_FUNCTION : pcode::PROC_SUB;
    record.name = textOfName(context, name);
    record.returnType = returnType;
    if (pcode::hasReturnIndex(returnType)) record.returnIndex = typeIndexOf(context, returnType, returnId);
    record.frameBytes = vars.dataBytes;
    record.vars = std::move(vars.vars);
    // Unlike the other size checks this one returns 1 and leaves it to the caller to stop. The
    // record is not added in that case.
    if (measured(pcode::writeProcedureRecord, record) >= pcode::SECTION_SIZE_LIMIT) {
        reportError(context, MSG_OUT_OF_MEMORY);
        return 1;
    }
    context.writer.procedures.push_back(std::move(record));
    return 0;
}

void addExternalProc(CompilerContext& context, PrototypeRef prototype, std::uint16_t label)
{
    // The 0 marks the procedure as not yet numbered.
    context.writer.externals.push_back({prototype, label, 0});
}

// Gives an external procedure its number on first use and the same number on later calls. A label
// that belongs to no external procedure returns 0.
std::uint16_t numberExternalProcs(CompilerContext& context, std::uint16_t label)
{
    ModuleWriter& writer = context.writer;
    for (ExternalProc& proc : writer.externals) {
        if (proc.label != label) continue;
        // The numbers run 1, 3, 5 and so on. Being odd, they can't be confused with the 0 for
        // unnumbered.
        if (proc.number == 0) proc.number = static_cast<std::uint16_t>(2 * writer.numberedExternals++ + 1);
        return proc.number;
    }
    return 0;
}

std::uint16_t externalIndex(CompilerContext& context, std::uint16_t typeWord, std::uint16_t identifier)
{
    return typeIndexOf(context, typeWord, identifier);
}

void writeImageTables(CompilerContext& context)
{
    ModuleWriter& writer = context.writer;
    pcode::ModuleImage image;
    // The writer gives up its procedures and lines here, so this function can run only once for a
    // module.
    image.procedures = std::move(writer.procedures);
    image.lines = std::move(writer.lines);
    // Declarations after the last procedure mark their lines with the end of
    // the code, where no instruction stands: such a line has no code.
    const std::uint16_t codeEnd = codeOffset(context);
    for (std::uint16_t& offset : image.lines)
        if (offset == codeEnd) offset = 0;
    image.privateVars = serializeVariables(context, TW_PRIVATE);
    image.publicVars = serializeVariables(context, TW_PUBLIC);
    checkSection(context, measured(pcode::writeVarSection, image.privateVars));
    checkSection(context, measured(pcode::writeVarSection, image.publicVars));

    // External procedures in the order of their numbers; those defined after
    // all were never numbered.
    std::vector<const ExternalProc*> numbered;
    for (const ExternalProc& proc : writer.externals)
        if (proc.number != 0) numbered.push_back(&proc);
    // Numbers follow first use, not declaration, so the list has to be sorted. Number 5 then
    // stands at index 2. The pointers lead into writer.externals, so nothing may be added there
    // until the records are written.
    std::sort(numbered.begin(), numbered.end(),
              [](const ExternalProc* a, const ExternalProc* b) { return a->number < b->number; });
    for (const ExternalProc* proc : numbered) image.externals.push_back(externalRecord(context, *proc));
    checkSection(context, measured(pcode::writeExternalProcSection, image.externals));

    // Every type a member of a listed type uses is listed too; the list
    // grows while it is walked.
    std::vector<std::uint16_t>& types = context.usedLists.types;
    // Both loops go by index and read the size again on each pass, because a registration may
    // enlarge the vector and would invalidate iterators.
    for (std::size_t i = 0; i < types.size(); ++i) registerUsedType(context, types[i]);
    for (std::size_t i = 0; i < types.size(); ++i) image.types.push_back(typeRecord(context, types[i]));
    // Classes come after the types, whose members may have added some, and before the names,
    // because a class entry can register the name of its extension module.
    for (std::size_t i = 0; i < context.usedLists.classes.size(); ++i)
        image.classes.push_back(classEntry(context, context.usedLists.classes[i]));
    for (std::uint16_t id : context.usedLists.names) image.names.push_back(textOfName(context, makeNameKey(id, 0)));
    checkSection(context, measured(pcode::writeTypeTable, image.types));
    checkSection(context, measured(pcode::writeClassTable, image.classes));
    checkSection(context, measured(pcode::writeNameTable, image.names));

    const std::vector<unsigned char> bytes = pcode::writeModuleImage(image);
    // Sections that each pass their own check can still be too large together.
    if (bytes.size() > TABLE_BLOCK_LIMIT) tooLarge(context);
    platform::GlobalBlock block = newBlock(bytes.size());
    if (!block) abortOutOfMemory(context);
    std::copy(bytes.begin(), bytes.end(), block.data());
    // The context takes over the block only now, when it is complete, so it never holds a
    // half-written table.
    context.module.table = std::move(block);
}

}  // namespace compiler
