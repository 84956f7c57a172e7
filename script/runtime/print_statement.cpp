/*
 * Feeds the arguments of a print statement, one tagged item at a time, to the print engine and
 * passes what the engine writes to the host's output callback. builtinPrint sets up a statement
 * over the instance's print column and separator, so a line left open carries on in the next call.
 * vmPrintItems then walks the argument slots, and a sink turns both text and runs of blanks into
 * callback calls.
 */
#include "script/runtime/print_statement.h"

#include "platform/byte_codec.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/print_engine.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"

namespace runtime {

namespace {

// A run of blanks reaches the callback as the character code 32 in place of a text address, with
// the length of the run as the count.
constexpr intptr_t BLANK = ' ';

// The callback is looked up for every write, so that a host that replaces
// or removes it from inside the callback is obeyed at once.
class OutputCallbackSink final : public PrintSink {
public:
    explicit OutputCallbackSink(ScriptContext* context) : context_(context) {}

    void writeText(const char* text, std::int32_t count) override { call(reinterpret_cast<intptr_t>(text), count); }
    void writeBlanks(std::int32_t count) override { call(BLANK, count); }

private:
    void call(intptr_t text, std::int32_t count)
    {
        ScriptInstance* instance = context_->instance;
        if (instance->outputCallback) instance->outputCallback(context_, text, count, instance->outputUserData);
    }

    ScriptContext* context_;
};

}  // namespace

// An item takes one slot for its tag and, unless it is separator-only or invalid, one more for its
// value: Integer, Separator, String occupy slots 0-1, 2 and 3-4 with a count of 3.
void vmPrintItems(VmState* st, PrintStatement& print, int firstSlot)
{
    const int count = vmArgCount(st);
    int slot = firstSlot;
    for (int i = 0; i < count; ++i) {
        PrintItem item = decodePrintTag(vmArgImmediate(st, slot++));
        switch (item.kind) {
            case PrintKind::Integer:
            case PrintKind::Tab:
            case PrintKind::Spc:
                item.whole = vmArgInt(st, slot++);
                break;
            case PrintKind::Long:
                item.whole = vmArgLong(st, slot++);
                break;
            case PrintKind::Single:
                vmArgSingle(st, slot++, &item.single);
                break;
            case PrintKind::Double:
                vmArgDouble(st, slot++, &item.real);
                break;
            case PrintKind::String: {
                // The lock ends with this block, so the item is printed here and not after the
                // switch.
                LockedStringText text(st, platform::get16(vmArgAddress(st, slot++)));
                item.text = text.view();
                print.item(item);
                continue;
            }
            case PrintKind::Separator:
            case PrintKind::Invalid:
                break;
        }
        if (!print.item(item)) vmRaiseError(st, ERR_ILLEGAL_CALL);
    }
    print.end();
}

int builtinPrint(VmState* st)
{
    ScriptContext* context = st->context;
    ScriptInstance* instance = context->instance;
    if (!instance->outputCallback) return 0;

    OutputCallbackSink sink(context);
    PrintStatement print(instance->printColumn, instance->printSeparator, sink);
    vmPrintItems(st, print, 0);
    return 0;
}

}  // namespace runtime
