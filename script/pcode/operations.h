// The instruction set shared by the compiler's code generation and the
// runtime's interpreter: one row per operation number with its name, its
// operand kinds in order and its class while the rest of a failed statement
// is skipped. This list is the only place operation numbers are written down;
// the emitters use the OP_ names, the interpreter dispatches on them, the
// module validator and the disassembler read the operand kinds.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pcode {

// What one operand of an operation is. Most kinds take one 16-bit word;
// Imm32 and Single take two, Double four.
enum class OperandKind : std::uint8_t {
    // Scaling by 16 leaves the low four bits clear: register 3 is written 48 and register 9, the
    // last one, 144. The two special values are not multiples of 16, so they cannot collide with a
    // register, but they must be tested for before dividing: 164 / 16 would give a register 10
    // that does not exist.
    Reg,         // register number times 16 (0..144), or 164 / 166 for the locals / params offset
    // The kind fixes only the width. Whether the word is signed, and what it counts, depends on
    // the operation and the position, so a range check cannot be made from the kind alone.
    Imm16,       // 16-bit immediate (also a byte count or a dimension count)
    // The value 0x00012345 is stored as the word 0x2345 followed by 0x0001; reading the pair the
    // other way round would give 0x23450001.
    Imm32,       // 32-bit immediate, low word first
    // Takes the same two words as Imm32, and the separate kind is what tells a reader of the table
    // that the bits are floating point. OP_FOR_NEXTI_S is the only row that has one.
    Single,      // Single immediate in two words
    // The lowest word comes first, so 1.0 (0x3FF0000000000000) is stored as 0, 0, 0, 0x3FF0.
    Double,      // Double immediate in four words, lowest first
    // The word has to be widened as a signed 16-bit number: 0xFFFC is -4, a place below the base,
    // and not 65532.
    Local,       // signed offset from the locals base
    // Encoded like Local but taken against another base. The word itself does not say which base
    // applies, so the choice lies in the operation number, as with OP_LOADL_I and OP_LOADP_I.
    Param,       // signed offset from the params base
    // The top two bits select the area and the other 14 the place in it, as the area constants in
    // module_format.h lay down: 0x8010 is offset 16 in the private module data, and 0x4010 goes
    // through the public offset table at 16. Those 14 bits match the limit of 0x4000 bytes on
    // module data.
    Mem,         // OperandAddress (frame, public or private module data)
    // Counted in bytes from the start of the code block, header included, so the first instruction
    // is at 4 and not at 0. The block's size limit of 0xF800 keeps each target within one word.
    Code,        // jump target: code offset of an instruction
    // Code is made of 16-bit words after a 4-byte header, so code offsets are even and the low bit
    // is free to mark an external procedure. The word 7 means external procedure 3 (2 * 3 + 1),
    // while 8 means the procedure whose code starts at offset 8.
    CallTarget,  // even: code offset of a procedure; odd: 2n+1 for external procedure n
    // The values 0 and 2 fall inside the 4-byte code header, where no handler can begin, so they
    // cannot be confused with a real offset. They have to be sorted out before the word is treated
    // as a jump target.
    TrapTarget,  // on error target: 0, 2 (resume next) or a handler's code offset
    // Resume next is 1 here but 2 in TrapTarget, so the two kinds cannot share one decoding. Both
    // small values lie below the first instruction at offset 4 and so never clash with a label.
    ResumeMode,  // 0 resume, 1 resume next, else the code offset of a label
    // One word does here what takes an Extension and a HostNumber for host objects: OP_BOBJ_NEW_R
    // has two operand words, OP_OBJ_NEW_R three.
    Routine,     // built-in routine number
    // An index into the image's name table, not a data area offset. In each row that has one, the
    // HostNumber it belongs to follows directly.
    Extension,   // image name index of an extension (passed on to the host)
    // Has a meaning only together with the Extension operand before it, because each extension
    // gives out its own numbers.
    HostNumber,  // routine number or class id given by an extension (passed on to the host)
    // The offset names the descriptor itself, so the length word is found two bytes lower. A
    // template with one dimension has a descriptor of 8 + 4 = 12 bytes, one with two dimensions 8
    // + 8 = 16.
    Template,    // DataArea offset of an array bounds template (its length word lies before it)
    // An index into the image's type table; it is the last operand in each row that has one.
    TypeIndex,   // image type index
    // Occurs only in rows 45, 74, 75 and 121, all of which isNoEffect lists. If one of them is
    // given an effect, its data offsets will need the checks that the other offsets get.
    DataRef,     // DataArea offset of other data (dialog tables, names; not read by the runtime)
    // The word is present in the code and has to be counted, or stepping over the instruction
    // would land inside it: OP_REDIM has three of these among its five operand words.
    Unused,      // an operand word the operation does not read
};

// Class of an operation while the rest of a failed statement is skipped:
// Skip passes over it, Zero clears the register of its first operand and
// passes over it, Exec runs it (it releases temporaries or moves control).
enum class SkipClass : std::uint8_t { Exec, Skip, Zero };

// Gives the encoded width of an operand in 16-bit words. makeInfo adds these up for a row, so a
// wrong width here shifts the start of each instruction that follows one with such an operand.
constexpr int operandWords(OperandKind k)
{
    // Only kinds wider than one word are named. A new kind falls into the default and counts as
    // one word without any compiler warning, so a wider one needs its own case.
    switch (k) {
        case OperandKind::Imm32:
        case OperandKind::Single:
            return 2;
        case OperandKind::Double:
            return 4;
        default:
            return 1;
    }
}

// X(number, name, skip class, operand kinds...). Numbers that the runtime
// executes as no operation are listed too: the compiler emits some of them
// (dialog variables, declared library calls, late-bound calls, objects of no
// class), and unnamed rows keep a name for the disassembler.
// clang-format off
#define QUIL_PCODE_OPERATIONS(X)                                                 \
    X(0, OP_PLACEHOLDER, Exec)                                                   \
    X(1, OP_EXIT_PROC, Exec)                                                     \
    X(2, OP_JUMP, Skip, Code)                                                    \
    X(3, OP_LOADI_I, Exec, Reg, Imm16)                                           \
    X(4, OP_LOADL_I, Exec, Reg, Local)                                           \
    X(5, OP_STOREL_I, Exec, Local, Reg)                                          \
    X(6, OP_STORELI_I, Exec, Local, Imm16)                                       \
    X(7, OP_CONCAT, Zero, Reg, Reg, Reg)                                         \
    X(8, OP_CALL_BUILTIN, Skip, Routine, Imm16)                                  \
    X(9, OP_CALL, Skip, CallTarget)                                              \
    X(10, OP_PUSH_R, Exec, Reg)                                                  \
    X(11, OP_PUSH_IMM, Exec, Imm16)                                              \
    X(12, OP_CVT_D_I, Exec, Reg)                                                 \
    X(13, OP_NOT_I, Exec, Reg)                                                   \
    X(14, OP_MUL_I, Exec, Reg, Reg)                                              \
    X(15, OP_IDIV_I, Exec, Reg, Reg)                                             \
    X(16, OP_ADD_I, Exec, Reg, Reg)                                              \
    X(17, OP_SUB_I, Exec, Reg, Reg)                                              \
    X(18, OP_EQ_STR, Skip, Reg, Reg, Reg)                                        \
    X(19, OP_EQ_I, Exec, Reg, Reg)                                               \
    X(20, OP_JUMP_FALSE, Skip, Reg, Code)                                        \
    X(21, OP_ADDI_I, Exec, Reg, Imm16)                                           \
    X(22, OP_MOVE_I, Exec, Reg, Reg)                                             \
    X(23, OP_LOADREF_I, Exec, Reg, Reg)                                          \
    X(24, OP_STOREREF_I, Exec, Reg, Reg)                                         \
    X(25, OP_ERASE_R, Exec, Reg)                                                 \
    X(26, OP_ERASE_L, Exec, Local)                                               \
    X(27, OP_ADDR_L, Exec, Reg, Local)                                           \
    X(28, OP_ALLOC_STACK, Exec, Imm16)                                           \
    X(29, OP_ADDR_P, Exec, Reg, Param)                                           \
    X(30, OP_STOREP_I, Exec, Param, Reg)                                         \
    X(31, OP_COPY_STR, Zero, Reg)                                                \
    X(32, OP_ERASE_P, Exec, Param)                                               \
    X(33, OP_LOADP_I, Exec, Reg, Param)                                          \
    X(34, OP_ENTER, Exec, Imm16, Code)                                           \
    X(35, OP_RETURN, Exec)                                                       \
    X(36, OP_ADDI2_I, Exec, Reg, Imm16)                                          \
    X(37, OP_GT_I, Exec, Reg, Reg)                                               \
    X(38, OP_GE_I, Exec, Reg, Reg)                                               \
    X(39, OP_GT_STR, Skip, Reg, Reg, Reg)                                        \
    X(40, OP_GE_STR, Skip, Reg, Reg, Reg)                                        \
    X(41, OP_STOREPI_I, Exec, Param, Imm16)                                      \
    X(42, OP_NEW_ARRAY, Exec, Imm16, Imm16, Imm16, Imm16)                        \
    X(43, OP_LOAD_ELEM, Skip, Reg, Reg, Reg, Imm16)                              \
    X(44, OP_STORE_ELEM, Skip, Reg, Reg, Reg, Imm16)                             \
    X(45, OP_DIALOG_INIT, Exec, Local, DataRef)                                  \
    X(46, OP_UNUSED_46, Exec)                                                    \
    X(47, OP_UNUSED_47, Exec)                                                    \
    X(48, OP_UNUSED_48, Exec)                                                    \
    X(49, OP_ON_ERROR, Skip, TrapTarget)                                         \
    X(50, OP_UNUSED_50, Exec)                                                    \
    X(51, OP_UNUSED_51, Exec)                                                    \
    X(52, OP_RESUME, Exec, ResumeMode)                                           \
    X(53, OP_XOR_I, Exec, Reg, Reg)                                              \
    X(54, OP_XOR_L, Exec, Reg, Reg)                                              \
    X(55, OP_UNUSED_55, Exec)                                                    \
    X(56, OP_LOADI_L, Exec, Reg, Imm32)                                          \
    X(57, OP_LOADL_L, Exec, Reg, Local)                                          \
    X(58, OP_STOREL_L, Exec, Local, Reg)                                         \
    X(59, OP_STORELI_L, Exec, Local, Imm32)                                      \
    X(60, OP_MUL_L, Exec, Reg, Reg)                                              \
    X(61, OP_IDIV_L, Exec, Reg, Reg)                                             \
    X(62, OP_ADD_L, Exec, Reg, Reg)                                              \
    X(63, OP_SUB_L, Exec, Reg, Reg)                                              \
    X(64, OP_EQ_L, Exec, Reg, Reg)                                               \
    X(65, OP_GT_L, Exec, Reg, Reg)                                               \
    X(66, OP_GE_L, Exec, Reg, Reg)                                               \
    X(67, OP_LOADREF_L, Exec, Reg, Reg)                                          \
    X(68, OP_STOREREF_L, Exec, Reg, Reg)                                         \
    X(69, OP_STOREP_L, Exec, Param, Reg)                                         \
    X(70, OP_STOREPI_L, Exec, Param, Imm32)                                      \
    X(71, OP_LOADP_L, Exec, Reg, Param)                                          \
    X(72, OP_CVT_I_L, Exec, Reg)                                                 \
    X(73, OP_CVT_L_I, Exec, Reg)                                                 \
    X(74, OP_DECLARE_CALL, Skip, Imm16, DataRef, DataRef)                        \
    X(75, OP_DECLARE_CALL_FN, Skip, Imm16, DataRef, DataRef)                     \
    X(76, OP_END, Exec)                                                          \
    X(77, OP_STOP, Exec)                                                         \
    X(78, OP_MOD_I, Exec, Reg, Reg)                                              \
    X(79, OP_POW_I, Exec, Reg, Reg)                                              \
    X(80, OP_MOD_L, Exec, Reg, Reg)                                              \
    X(81, OP_POW_L, Exec, Reg, Reg)                                              \
    X(82, OP_JUMP_TRUE, Skip, Reg, Code)                                         \
    X(83, OP_GOSUB, Exec, Code)                                                  \
    X(84, OP_GOSUB_RETURN, Exec)                                                 \
    X(85, OP_AND_I, Exec, Reg, Reg)                                              \
    X(86, OP_OR_I, Exec, Reg, Reg)                                               \
    X(87, OP_AND_L, Exec, Reg, Reg)                                              \
    X(88, OP_OR_L, Exec, Reg, Reg)                                               \
    X(89, OP_NOT_L, Exec, Reg)                                                   \
    X(90, OP_UNUSED_90, Exec)                                                    \
    X(91, OP_ELEM_OFFSET, Skip, Reg, Reg, Imm16)                                 \
    X(92, OP_LOADI_D, Exec, Reg, Double)                                         \
    X(93, OP_LOADREF_D, Exec, Reg, Reg, Imm16)                                   \
    X(94, OP_STORE_FRAME_D, Exec, Reg, Imm16, Reg)                               \
    X(95, OP_STOREI_FRAME_D, Exec, Reg, Imm16, Double)                           \
    X(96, OP_CVT_I_S, Exec, Reg)                                                 \
    X(97, OP_CVT_L_D, Exec, Reg)                                                 \
    X(98, OP_CVT_L_S, Exec, Reg)                                                 \
    X(99, OP_CVT_S_L, Exec, Reg)                                                 \
    X(100, OP_CVT_S_D, Exec, Reg)                                                \
    X(101, OP_CVT_D_L, Exec, Reg)                                                \
    X(102, OP_CVT_D_S, Exec, Reg)                                                \
    X(103, OP_ADD_S, Exec, Reg, Reg)                                             \
    X(104, OP_SUB_S, Exec, Reg, Reg)                                             \
    X(105, OP_MUL_S, Exec, Reg, Reg)                                             \
    X(106, OP_DIV_S, Exec, Reg, Reg)                                             \
    X(107, OP_POW_S, Exec, Reg, Reg)                                             \
    X(108, OP_EQ_S, Exec, Reg, Reg)                                              \
    X(109, OP_GT_S, Exec, Reg, Reg)                                              \
    X(110, OP_GE_S, Exec, Reg, Reg)                                              \
    X(111, OP_ADD_D, Exec, Reg, Reg)                                             \
    X(112, OP_SUB_D, Exec, Reg, Reg)                                             \
    X(113, OP_MUL_D, Exec, Reg, Reg)                                             \
    X(114, OP_DIV_D, Exec, Reg, Reg)                                             \
    X(115, OP_POW_D, Exec, Reg, Reg)                                             \
    X(116, OP_EQ_D, Exec, Reg, Reg)                                              \
    X(117, OP_GT_D, Exec, Reg, Reg)                                              \
    X(118, OP_GE_D, Exec, Reg, Reg)                                              \
    X(119, OP_IDIV_S, Exec, Reg, Reg)                                            \
    X(120, OP_IDIV_D, Exec, Reg, Reg)                                            \
    X(121, OP_LATE_CALL, Skip, DataRef, Imm16, Imm16, Imm16)                     \
    X(122, OP_VARIANT_TO, Exec, Reg, Imm16)                                      \
    X(123, OP_LOADREF_V, Exec, Reg, Reg, Imm16)                                  \
    X(124, OP_STOREREF_V, Exec, Reg, Imm16, Reg)                                 \
    X(125, OP_PUSH_ADDR_L, Exec, Local)                                          \
    X(126, OP_PUSH_ADDR_P, Exec, Param)                                          \
    X(127, OP_BEGIN_ARGS, Exec, Imm16)                                           \
    X(128, OP_END_ARGS, Exec)                                                    \
    X(129, OP_STORE_MEM, Exec, Mem, Reg, Imm16)                                  \
    X(130, OP_LOAD_MEM, Exec, Reg, Mem, Imm16)                                   \
    X(131, OP_FREE_STR_R, Exec, Reg)                                             \
    X(132, OP_FREE_STR_L, Exec, Local)                                           \
    X(133, OP_FREE_STR_P, Exec, Param)                                           \
    X(134, OP_COPY_UDT, Exec, Reg, Reg, TypeIndex)                               \
    X(135, OP_PUSH_IMM2, Exec, Imm16, Imm16)                                     \
    X(136, OP_EQV_I, Exec, Reg, Reg)                                             \
    X(137, OP_EQV_L, Exec, Reg, Reg)                                             \
    X(138, OP_IMP_I, Exec, Reg, Reg)                                             \
    X(139, OP_IMP_L, Exec, Reg, Reg)                                             \
    X(140, OP_LIKE, Exec, Reg, Reg, Reg)                                         \
    X(141, OP_LIKE_TEXT, Exec, Reg, Reg, Reg)                                    \
    X(142, OP_EQ_STR_TEXT, Skip, Reg, Reg, Reg)                                  \
    X(143, OP_GT_STR_TEXT, Skip, Reg, Reg, Reg)                                  \
    X(144, OP_GE_STR_TEXT, Skip, Reg, Reg, Reg)                                  \
    X(145, OP_UNUSED_145, Exec)                                                  \
    X(146, OP_OBJ_ADDREF_R, Exec, Reg, Extension, HostNumber)                    \
    X(147, OP_OBJ_RELEASE_R, Exec, Reg, Extension, HostNumber)                   \
    X(148, OP_OBJ_ADDREF_L, Exec, Local, Extension, HostNumber)                  \
    X(149, OP_OBJ_RELEASE_L, Exec, Local, Extension, HostNumber)                 \
    X(150, OP_BOBJ_ADDREF_R, Exec, Reg, Routine)                                 \
    X(151, OP_BOBJ_RELEASE_R, Exec, Reg, Routine)                                \
    X(152, OP_BOBJ_ADDREF_L, Exec, Local, Routine)                               \
    X(153, OP_BOBJ_RELEASE_L, Exec, Local, Routine)                              \
    X(154, OP_OBJ_NEW_R, Exec, Reg, Extension, HostNumber)                       \
    X(155, OP_BOBJ_NEW_R, Exec, Reg, Routine)                                    \
    X(156, OP_NOCLASS_ADDREF_R, Exec, Reg)                                       \
    X(157, OP_NOCLASS_RELEASE_R, Exec, Reg)                                      \
    X(158, OP_NOCLASS_ADDREF_L, Exec, Local)                                     \
    X(159, OP_NOCLASS_RELEASE_L, Exec, Local)                                    \
    X(160, OP_OBJ_NEW_L, Exec, Local, Extension, HostNumber)                     \
    X(161, OP_BOBJ_NEW_L, Exec, Local, Routine)                                  \
    X(162, OP_OBJ_RELEASE_P, Exec, Param, Extension, HostNumber)                 \
    X(163, OP_BOBJ_RELEASE_P, Exec, Param, Routine)                              \
    X(164, OP_NOCLASS_RELEASE_P, Exec, Param)                                    \
    X(165, OP_ELEM_TO_L_UDT, Skip, Local, Reg, Reg, TypeIndex)                   \
    X(166, OP_ELEM_TO_P_UDT, Skip, Param, Reg, Reg, TypeIndex)                   \
    X(167, OP_ELEM_TO_REF_UDT, Skip, Reg, Reg, Reg, TypeIndex)                   \
    X(168, OP_L_TO_ELEM_UDT, Skip, Reg, Reg, Local, TypeIndex)                   \
    X(169, OP_P_TO_ELEM_UDT, Skip, Reg, Reg, Param, TypeIndex)                   \
    X(170, OP_REF_TO_ELEM_UDT, Skip, Reg, Reg, Reg, TypeIndex)                   \
    X(171, OP_ELEM_TO_ELEM_UDT, Exec, Reg, Reg, Reg, Reg, TypeIndex)             \
    X(172, OP_CALL_BUILTIN_OBJ, Skip, Routine, Imm16)                            \
    X(173, OP_CALL_BUILTIN_OBJ_FN, Skip, Routine, Imm16)                         \
    X(174, OP_CALL_HOST_METHOD, Skip, Extension, HostNumber, Imm16)              \
    X(175, OP_CALL_HOST_METHOD_FN, Skip, Extension, HostNumber, Imm16)           \
    X(176, OP_ARRAY_DESC_R, Zero, Reg, Reg, Template)                            \
    X(177, OP_ARRAY_DESC_L, Zero, Reg, Local, Template)                          \
    X(178, OP_ARRAY_DESC_BLOCK, Zero, Reg, Reg, Reg, Template)                   \
    X(179, OP_LOAD_IND, Exec, Reg, Reg, Imm16)                                   \
    X(180, OP_STORE_IND, Exec, Reg, Reg, Imm16)                                  \
    X(181, OP_ELEM_ADDR_L, Skip, Reg, Local, Template, Imm16)                    \
    X(182, OP_ELEM_ADDR, Skip, Reg, Template, Imm16)                             \
    X(183, OP_REDIM, Exec, Reg, Unused, Unused, Unused, Imm16)                   \
    X(184, OP_CALL_HOST, Skip, Extension, HostNumber, Imm16)                     \
    X(185, OP_CALL_HOST_FN, Skip, Extension, HostNumber, Imm16)                  \
    X(186, OP_STORE_ELEM_STR, Skip, Reg, Reg, Reg)                               \
    X(187, OP_DIALOG_CLEAR, Exec, Local)                                         \
    X(188, OP_PUSH_L, Exec, Local)                                               \
    X(189, OP_ELEM_OFFSET_L, Exec, Reg, Local, Imm16)                            \
    X(190, OP_LT_L, Exec, Reg, Reg)                                              \
    X(191, OP_LE_L, Exec, Reg, Reg)                                              \
    X(192, OP_NE_L, Exec, Reg, Reg)                                              \
    X(193, OP_LE_LOCAL_L, Exec, Reg, Local)                                      \
    X(194, OP_ADDI_L, Exec, Reg, Imm32)                                          \
    X(195, OP_FOR_NEXTI_I, Exec, Local, Imm16, Code)                             \
    X(196, OP_FOR_NEXTI_L, Exec, Local, Imm32, Code)                             \
    X(197, OP_FOR_NEXTI_S, Exec, Local, Single, Code)                            \
    X(198, OP_FOR_NEXTI_D, Exec, Local, Double, Code)                            \
    X(199, OP_FOR_NEXT_I, Exec, Local, Reg, Code)                                \
    X(200, OP_FOR_NEXT_L, Exec, Local, Reg, Code)                                \
    X(201, OP_FOR_NEXT_S, Exec, Local, Reg, Code)                                \
    X(202, OP_FOR_NEXT_D, Exec, Local, Reg, Code)                                \
    X(203, OP_LT_I, Exec, Reg, Reg)                                              \
    X(204, OP_LE_I, Exec, Reg, Reg)                                              \
    X(205, OP_NE_I, Exec, Reg, Reg)                                              \
    X(206, OP_LE_LOCAL_I, Exec, Reg, Local)                                      \
    X(207, OP_LOADL0_I, Exec, Local)                                             \
    X(208, OP_JUMP_FALSE0, Skip, Code)                                           \
    X(209, OP_EQ0_I, Exec, Reg)                                                  \
    X(210, OP_GT0_I, Exec, Reg)                                                  \
    X(211, OP_GE0_I, Exec, Reg)                                                  \
    X(212, OP_LT0_I, Exec, Reg)                                                  \
    X(213, OP_LE0_I, Exec, Reg)                                                  \
    X(214, OP_NE0_I, Exec, Reg)                                                  \
    X(215, OP_LE0_LOCAL_I, Exec, Local)                                          \
    X(216, OP_EQ0_L, Exec, Reg)                                                  \
    X(217, OP_GT0_L, Exec, Reg)                                                  \
    X(218, OP_GE0_L, Exec, Reg)                                                  \
    X(219, OP_LT0_L, Exec, Reg)                                                  \
    X(220, OP_LE0_L, Exec, Reg)                                                  \
    X(221, OP_NE0_L, Exec, Reg)                                                  \
    X(222, OP_LE0_LOCAL_L, Exec, Local)                                          \
    X(223, OP_LOADI0_I, Exec, Imm16)                                             \
    X(224, OP_ZERO0, Exec)                                                       \
    X(225, OP_ONE0, Exec)                                                        \
    X(226, OP_CLEARP_I, Exec, Param)                                             \
    X(227, OP_PUSH_L2, Exec, Local)                                              \
    X(228, OP_PUSH_R0, Exec)                                                     \
    X(229, OP_PUSH_R1, Exec)                                                     \
    X(230, OP_PUSH_R2, Exec)                                                     \
    X(231, OP_PUSH_R3, Exec)                                                     \
    X(232, OP_PUSH_R4, Exec)                                                     \
    X(233, OP_PUSH_R5, Exec)                                                     \
    X(234, OP_PUSH_R6, Exec)                                                     \
    X(235, OP_PUSH_R7, Exec)                                                     \
    X(236, OP_PUSH_R8, Exec)                                                     \
    X(237, OP_PUSH_R9, Exec)                                                     \
    X(238, OP_JUMP_TRUE0, Skip, Code)
// clang-format on

enum Operation : std::uint16_t {
// Keeps the number and the name of a row and drops the rest, so the skip classes and operand kinds
// need not be in scope here. Row 2 becomes "OP_JUMP = 2,"; the comma left after the last row is
// allowed in an enum.
#define QUIL_PCODE_ENUM(number, name, skip, ...) name = number,
    // Each value is written out in its row, so moving a row does not renumber anything. The enum
    // is unscoped, which puts the OP_ names directly into the pcode namespace and lets them
    // convert to integers.
    QUIL_PCODE_OPERATIONS(QUIL_PCODE_ENUM)
#undef QUIL_PCODE_ENUM
};

// Number of operation numbers; every number at or above it does nothing.
constexpr int OPERATION_COUNT = 239;

// One row of the list in a form that can be read at run time. makeInfo fills the fields by
// position, so their order here and the order of its initializer must change together.
struct OperationInfo {
    // Equal to the row's own index in OPERATIONS, since buildTable stores each row under its
    // number.
    std::uint16_t number;
    // The full spelling with the OP_ prefix. It views a string literal, so it stays valid for the
    // whole run and in copies of the row.
    std::string_view name;
    // Independent of noEffect: OP_DECLARE_CALL is Skip and OP_NOCLASS_ADDREF_R is Exec, yet
    // neither has an effect. A Zero row needs a Reg as its first operand, because that is the
    // register to be cleared; all five present ones, such as OP_CONCAT, have it.
    SkipClass skip;
    // Executed as no operation by the runtime (the unused numbers and the
    // operations the compiler emits for features the runtime does not have).
    bool noEffect;
    // Differs from words as soon as an operand is wider than one word: OP_LOADI_D has two operands
    // but five words, one for the register and four for the Double.
    std::uint8_t operandCount;  // operands, not words
    // Only the first operandCount entries mean anything. The rest are zero, which reads as Reg and
    // not as Unused, so a loop over the whole array would see registers that are not there. The
    // longest rows, OP_ELEM_TO_ELEM_UDT and OP_REDIM, use five of the seven places.
    std::array<OperandKind, 7> operands;
    // The next instruction lies 1 + words words further on. OP_FOR_NEXTI_D has 1 + 4 + 1 = 6, the
    // largest count in the list, so it takes 7 words or 14 bytes in all.
    std::uint8_t words;  // operand words that follow the instruction word
};

namespace detail {

// Supplies the noEffect flag, which the rows of the list do not carry. The numbers are repeated by
// hand, so giving one of these operations an effect, or adding another without one, means changing
// this switch as well as the list.
constexpr bool isNoEffect(int number)
{
    // Covers the eight OP_UNUSED_ rows and the eleven named ones without an effect. Being listed
    // does not shorten an instruction: OP_DECLARE_CALL (74) still has three operand words to be
    // stepped over.
    switch (number) {
        case 45:
        case 46:
        case 47:
        case 48:
        case 50:
        case 51:
        case 55:
        case 74:
        case 75:
        case 90:
        case 121:
        case 122:
        case 145:
        case 156:
        case 157:
        case 158:
        case 159:
        case 164:
        case 187:
            return true;
        default:
            return false;
    }
}

// Turns the arguments of one list row into an OperationInfo. The operand kinds come as a pack, so
// a row may have none or up to seven; an eighth would not fit the operands array and would stop
// the build.
template <typename... K>
constexpr OperationInfo makeInfo(int number, std::string_view name, SkipClass skip, K... kinds)
{
    // The casts are needed because braces refuse to narrow an int parameter to 16 bits. The kinds
    // fill the operands array from the front and the remaining places become zero; words starts at
    // 0 and is set below, once the widths are added up.
    OperationInfo info{static_cast<std::uint16_t>(number),          name,       skip, isNoEffect(number),
                       static_cast<std::uint8_t>(sizeof...(kinds)), {kinds...}, 0};
    // The fold adds the width of each kind in turn. For OP_STOREI_FRAME_D (Reg, Imm16, Double)
    // that is 1 + 1 + 4 = 6. With an empty pack the comma fold does nothing and the sum stays 0,
    // as for OP_RETURN.
    int words = 0;
    ((words += operandWords(kinds)), ...);
    // The sum cannot overflow a byte: seven operands of four words each would make 28.
    info.words = static_cast<std::uint8_t>(words);
    return info;
}

// Expands the list a second time, now into table rows instead of enum values, so that names,
// numbers and operand kinds cannot drift apart between the two. It runs while compiling, when
// OPERATIONS is initialized.
constexpr std::array<OperationInfo, OPERATION_COUNT> buildTable()
{
    // Starts with empty rows. A number below OPERATION_COUNT that the list left out would keep an
    // empty name, no operands and the class Exec, and nothing would report it.
    std::array<OperationInfo, OPERATION_COUNT> table{};
    using enum OperandKind;
    using enum SkipClass;
// #name makes the name string from the identifier itself, and __VA_OPT__ puts the comma in only
// when operands follow. Row 76 becomes makeInfo(76, "OP_END", Exec), row 10 makeInfo(10,
// "OP_PUSH_R", Exec, Reg). The bare kind and class names resolve through the two using enum
// declarations above.
#define QUIL_PCODE_ROW(number, name, skip, ...) \
    table[number] = makeInfo(number, #name, skip __VA_OPT__(, ) __VA_ARGS__);
    // Rows are stored by number, so their order in the list does not matter, but of two rows with
    // the same number the later would silently win. A row numbered 239 or more would index past
    // the array, which is an error in a constant expression, so OPERATION_COUNT has to be raised
    // along with the list.
    QUIL_PCODE_OPERATIONS(QUIL_PCODE_ROW)
#undef QUIL_PCODE_ROW
    return table;
}

}  // namespace detail

// Being inline, the table is one object shared by all source files that include this header, so
// row pointers from operationInfo and operationByName can be compared with each other and stay
// valid for the whole run. It has to come after detail, whose functions must be defined before
// they can be evaluated here.
inline constexpr std::array<OperationInfo, OPERATION_COUNT> OPERATIONS = detail::buildTable();

// The row of an operation number; null for numbers past the table.
constexpr const OperationInfo* operationInfo(unsigned number)
{
    // The number is unsigned, so a negative int passed in becomes a huge value and gives null
    // through the same comparison. 238 yields the row of OP_JUMP_TRUE0, 239 yields null; a caller
    // that takes numbers from a code block has to test the result before using it.
    return number < OPERATIONS.size() ? &OPERATIONS[number] : nullptr;
}

// The row whose OP_ name is `name`; null when there is none.
const OperationInfo* operationByName(std::string_view name);

}  // namespace pcode
