// Token numbers shared by the lexer, the parser and the messages.
//
// Single characters are their own codes (1 to 255); 0 is the end of the
// source and 256 the parser's error token. The numbers are fixed: the parser
// tables, the keyword table and the name keys of reserved words use them.
#pragma once

#include <cstdint>

namespace compiler {

enum Token : std::uint16_t {
    TOK_END_OF_SOURCE = 0,
    TOK_ERROR = 256,

    TOK_CONSTANT = 257,  // a named constant
    TOK_STRING = 258,    // a string literal
    TOK_NUMBER = 259,    // a numeric literal
    TOK_EOL = 260,       // a line end
    TOK_IDENTIFIER = 261,
    TOK_RESERVED_NAME = 262,  // a procedure name used with another type character
    TOK_COMMAND = 263,        // statement form of a procedure
    TOK_FUNCTION_NAME = 264,
    TOK_COMMAND_FUNCTION = 265,  // a name that is both a command and a function

    TOK_STATIC = 266,
    TOK_SUB = 267,
    TOK_BYVAL = 268,
    TOK_AS = 269,
    TOK_LET = 270,
    TOK_LSET = 271,
    TOK_RSET = 272,
    TOK_SET = 273,
    TOK_IF = 274,
    TOK_THEN = 275,
    TOK_ELSE = 276,
    TOK_ELSEIF = 277,
    TOK_END = 278,
    TOK_END_SUB = 279,
    TOK_END_FUNCTION = 280,
    TOK_END_DIALOG = 281,  // `end` followed by TOK_DIALOG
    TOK_END_IF = 282,
    TOK_END_SELECT = 283,
    TOK_GOTO = 284,
    TOK_EXIT = 285,
    TOK_WHILE = 286,
    TOK_WEND = 287,
    TOK_FOR = 288,
    TOK_TO = 289,
    TOK_STEP = 290,
    TOK_NEXT = 291,
    TOK_DO = 292,
    TOK_CONST = 293,
    TOK_DIM = 294,
    TOK_ON = 295,
    TOK_ERROR_KW = 296,  // the keyword `error`
    TOK_RESUME = 297,
    TOK_FUNCTION = 298,
    TOK_NAME = 299,
    TOK_DATE_S = 300,
    TOK_TIME_S = 301,
    TOK_ERR = 302,
    TOK_SELECT = 303,
    TOK_CASE = 304,
    TOK_IS = 305,
    TOK_IS_NOT = 306,
    TOK_DECLARE = 307,
    TOK_LIB = 308,
    TOK_ALIAS = 309,
    TOK_REM = 310,
    TOK_CALL = 311,
    TOK_OPEN = 312,
    TOK_INPUT = 313,
    TOK_OUTPUT = 314,
    TOK_APPEND = 315,
    TOK_BINARY = 316,
    TOK_RANDOM = 317,
    TOK_ACCESS = 318,
    TOK_READ = 319,
    TOK_SHARED = 320,
    TOK_LINE = 321,
    TOK_PRINT = 322,
    TOK_SPC = 323,
    TOK_TAB = 324,
    TOK_SEEK = 325,
    TOK_WIDTH = 326,
    TOK_LOCK = 327,
    TOK_UNLOCK = 328,
    TOK_GET = 329,
    TOK_PUT = 330,
    TOK_WRITE = 331,
    TOK_CLOSE = 332,
    TOK_MID_S = 333,
    TOK_REDIM = 334,
    TOK_PRESERVE = 335,
    TOK_STOP = 336,
    TOK_LOOP = 337,
    TOK_UNTIL = 338,
    TOK_GOSUB = 339,
    TOK_RETURN = 340,
    TOK_OPTION = 341,
    TOK_BASE = 342,
    TOK_COMPARE = 343,
    TOK_INPUT_S = 344,
    TOK_CHR_S = 345,
    TOK_LEN = 346,
    TOK_GLOBAL = 347,
    TOK_PRIVATE = 348,
    TOK_PUBLIC = 349,
    TOK_NEW = 350,
    TOK_NOTHING = 351,
    TOK_ANY = 352,
    TOK_DEFINT = 353,
    TOK_DEFLNG = 354,
    TOK_DEFSNG = 355,
    TOK_DEFDBL = 356,
    TOK_DEFSTR = 357,
    TOK_STRING_KW = 358,  // the type keyword `string`
    TOK_INTEGER = 359,
    TOK_LONG = 360,
    TOK_SINGLE = 361,
    TOK_DOUBLE = 362,

    // No source form reaches these: the grammar keeps rules for an object type
    // keyword and for dialog blocks that no word is classified as.
    TOK_OBJECT_TYPE = 363,
    TOK_DIALOG = 364,
    TOK_DIALOG_BLOCK = 365,
    TOK_DIALOG_366 = 366,
    TOK_DIALOG_371 = 371,
    TOK_TEXT = 372,
    TOK_DIALOG_373 = 373,
    TOK_DIALOG_377 = 377,
    TOK_DIALOG_378 = 378,

    TOK_TYPE = 379,
    TOK_END_TYPE = 380,
    TOK_NO_SOURCE_381 = 381,
    TOK_NO_SOURCE_382 = 382,

    TOK_IMP = 383,
    TOK_EQV = 384,
    TOK_XOR = 385,
    TOK_OR = 386,
    TOK_AND = 387,
    TOK_NOT = 388,
    TOK_LIKE = 389,
    TOK_GE = 390,
    TOK_LE = 391,
    TOK_GT = 392,
    TOK_LT = 393,
    TOK_NE = 394,
    TOK_MOD = 395,
    TOK_UNARY_MINUS = 396,  // precedence of unary minus; the source writes '-'
    TOK_DOT = 397,

    TOK_LAST = 397,
};

// Name ids of identifiers start above every token, so a name key below this
// value is a reserved word's token.
inline constexpr std::uint16_t FIRST_NAME_ID = 398;

}  // namespace compiler
