// The script grammar: whole scripts, declarations, statements, expressions
// and the keyword statements. Bison generates the LALR(1) tables at build
// time; the rule actions run as each construct is reduced and drive the code
// generator directly, so there is no syntax tree.
//
// Conflicts are resolved by precedence declarations (the operators, and a
// member name in a member chain, after which `(` opens the member's own
// parentheses) and, for the rest, by the default shift, which gives the
// intended reading each time:
//  - an Else or a further `:` statement of nested single-line Ifs belongs to
//    the nearest If;
//  - a name followed by `:` at the start of a statement is a line label, so
//    `a: b = 1` is a syntax error at b;
//  - after a name, a constant or a function at the start of a statement,
//    `(` opens that name's own parentheses, not a parenthesised first
//    argument.

%require "3.8"
%define api.pure full
%define api.value.type {compiler::Operand}
%define parse.error custom
// The expected tokens of a syntax error are those of the state where the
// error is found, not of a state reached by default reductions.
%define parse.lac full
%define api.prefix {script_}
%parse-param {compiler::CompilerContext& context}
%lex-param {compiler::CompilerContext& context}

%code requires {
#include "script/compiler/compiler_context.h"
#include "script/compiler/operand.h"
}

%code {
#include "script/compiler/declare_statements.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/grammar_actions.h"
#include "script/compiler/keyword_statements.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/procedures.h"
#include "script/compiler/calls.h"
#include "script/compiler/control_statements.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/object_calls.h"
#include "script/compiler/operators.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/constants.h"
#include "script/compiler/parser.h"
#include "script/compiler/messages.h"
#include "script/compiler/lexer.h"
#include "script/compiler/tokens.h"
#include <array>

namespace {

int script_lex(compiler::Operand* value, compiler::CompilerContext& context)
{
    return compiler::nextParserToken(context, *value);
}

void script_error(compiler::CompilerContext& context, const char*)
{
    // Only the exhausted stack reaches here: syntax errors are reported by
    // the custom report below.
    compiler::reportNestingTooDeep(context);
}

}  // namespace

// Bison's stack is the bound on nesting.
#define YYINITDEPTH compiler::PARSER_STACK_DEPTH
#define YYMAXDEPTH compiler::PARSER_STACK_DEPTH

// Every action that fails has reported its message.
#define CHECK(call)                 \
    do {                            \
        if ((call) != 0) YYABORT;   \
    } while (0)
}

%token TOK_CONSTANT 257 TOK_STRING 258 TOK_NUMBER 259 TOK_EOL 260 TOK_IDENTIFIER 261 TOK_RESERVED_NAME 262
%token TOK_COMMAND 263 TOK_FUNCTION_NAME 264 TOK_COMMAND_FUNCTION 265
%token TOK_STATIC 266 TOK_SUB 267 TOK_BYVAL 268 TOK_AS 269 TOK_LET 270 TOK_LSET 271 TOK_RSET 272 TOK_SET 273
%token TOK_IF 274 TOK_THEN 275 TOK_ELSE 276 TOK_ELSEIF 277 TOK_END 278 TOK_END_SUB 279 TOK_END_FUNCTION 280
%token TOK_END_IF 282 TOK_END_SELECT 283 TOK_GOTO 284 TOK_EXIT 285 TOK_WHILE 286 TOK_WEND 287
%token TOK_FOR 288 TOK_TO 289 TOK_STEP 290 TOK_NEXT 291 TOK_DO 292 TOK_CONST 293 TOK_DIM 294 TOK_ON 295
%token TOK_ERROR_KW 296 TOK_RESUME 297 TOK_FUNCTION 298 TOK_NAME 299 TOK_DATE_S 300 TOK_TIME_S 301 TOK_ERR 302
%token TOK_SELECT 303 TOK_CASE 304 TOK_IS 305 TOK_IS_NOT 306 TOK_DECLARE 307 TOK_LIB 308 TOK_ALIAS 309
%token TOK_REM 310 TOK_CALL 311 TOK_OPEN 312 TOK_INPUT 313 TOK_OUTPUT 314 TOK_APPEND 315 TOK_BINARY 316
%token TOK_RANDOM 317 TOK_ACCESS 318 TOK_READ 319 TOK_SHARED 320 TOK_LINE 321 TOK_PRINT 322 TOK_SPC 323
%token TOK_TAB 324 TOK_SEEK 325 TOK_WIDTH 326 TOK_LOCK 327 TOK_UNLOCK 328 TOK_GET 329 TOK_PUT 330
%token TOK_WRITE 331 TOK_CLOSE 332 TOK_MID_S 333 TOK_REDIM 334 TOK_PRESERVE 335 TOK_STOP 336 TOK_LOOP 337
%token TOK_UNTIL 338 TOK_GOSUB 339 TOK_RETURN 340 TOK_OPTION 341 TOK_BASE 342 TOK_COMPARE 343
%token TOK_INPUT_S 344 TOK_CHR_S 345 TOK_LEN 346 TOK_GLOBAL 347 TOK_PRIVATE 348 TOK_PUBLIC 349 TOK_NEW 350
%token TOK_NOTHING 351 TOK_ANY 352 TOK_DEFINT 353 TOK_DEFLNG 354 TOK_DEFSNG 355 TOK_DEFDBL 356 TOK_DEFSTR 357
%token TOK_STRING_KW 358 TOK_INTEGER 359 TOK_LONG 360 TOK_SINGLE 361 TOK_DOUBLE 362 TOK_OBJECT_TYPE 363
%token TOK_TEXT 372 TOK_TYPE 379 TOK_END_TYPE 380
%token TOK_IMP 383 TOK_EQV 384 TOK_XOR 385 TOK_OR 386 TOK_AND 387 TOK_NOT 388 TOK_LIKE 389
%token TOK_GE 390 TOK_LE 391 TOK_GT 392 TOK_LT 393 TOK_NE 394 TOK_MOD 395 TOK_UNARY_MINUS 396 TOK_DOT 397

// Loosest first.
%left TOK_XOR TOK_EQV TOK_IMP
%left TOK_OR
%left TOK_AND
%precedence TOK_NOT
%left TOK_LIKE TOK_IS TOK_IS_NOT
%left '=' TOK_NE TOK_GT TOK_GE TOK_LT TOK_LE
%left '&'
%left '+' '-'
%left TOK_MOD
%left '\\'
%left '*' '/'
%precedence TOK_UNARY_MINUS
%left '^'
%precedence TOK_DOT
// After a member name in a member chain, `(` opens the member's own
// parentheses rather than a parenthesised first argument of a method
// called as a statement.
%precedence MEMBER_STATEMENT
%precedence '('

%expect 9

%%

script
    : opt_eols
    | opt_eols module_items opt_eols
    ;

module_items
    : module_item
    | module_items eols module_item
    ;

eols
    : TOK_EOL
    | eols TOK_EOL
    ;

opt_eols
    : %empty
    | eols
    ;

module_item
    : sub_definition
    | function_definition
    | const_statement
    | declare_statement
    | deftype_statement
    | TOK_OPTION TOK_BASE TOK_NUMBER { CHECK(compiler::optionBase(context, $3)); }
    | TOK_OPTION TOK_COMPARE TOK_TEXT { context.optionCompareText = true; }
    | TOK_OPTION TOK_COMPARE TOK_BINARY { context.optionCompareText = false; }
    | type_definition
    | module_declaration
    | TOK_REM
    ;

/* ---- Procedures -------------------------------------------------------- */

opt_static
    : %empty
    | TOK_STATIC
    ;

procedure_name
    : TOK_IDENTIFIER
    | TOK_COMMAND
    | TOK_FUNCTION_NAME
    | TOK_COMMAND_FUNCTION
    ;

sub_definition
    : opt_static TOK_SUB procedure_name { CHECK(compiler::beginProcedure(context, TOK_SUB, $3.nameKey)); }
      opt_parameter_list { CHECK(compiler::beginProcedureBody(context, 0, 0)); }
      TOK_EOL body TOK_END_SUB { CHECK(compiler::endProcedure(context)); }
    ;

function_definition
    : opt_static TOK_FUNCTION procedure_name { CHECK(compiler::beginProcedure(context, TOK_FUNCTION, $3.nameKey)); }
      opt_parameter_list opt_function_as { CHECK(compiler::beginProcedureBody(context, $6.typeWord, $6.typeId)); }
      TOK_EOL body TOK_END_FUNCTION { CHECK(compiler::endProcedure(context)); }
    ;

opt_function_as
    : %empty { $$ = compiler::Operand{}; }
    | TOK_AS type_name { $$ = $2; }
    | TOK_AS TOK_IDENTIFIER { CHECK(compiler::classType(context, $2.nameKey, $$)); }
    ;

opt_parameter_list
    : %empty
    | '(' ')'
    | '(' parameters ')'
    ;

parameters
    : parameter
    | parameters ',' parameter
    ;

parameter
    : opt_byval TOK_IDENTIFIER opt_array_parens opt_parameter_as
      { CHECK(compiler::parameter(context, $1.typeWord != 0, $2.nameKey, $3.typeWord != 0, $4)); }
    ;

opt_byval
    : %empty { $$ = compiler::Operand{}; }
    | TOK_BYVAL { $$ = compiler::Operand{}; $$.typeWord = 1; }
    ;

opt_array_parens
    : %empty { $$ = compiler::Operand{}; }
    | '(' ')' { $$ = compiler::Operand{}; $$.typeWord = 1; }
    ;

opt_parameter_as
    : %empty { $$ = compiler::Operand{}; }
    | TOK_AS type_name { $$ = $2; }
    | TOK_AS TOK_IDENTIFIER { CHECK(compiler::namedType(context, $2.nameKey, compiler::MSG_VARIABLE_TYPE_EXPECTED, $$)); }
    | TOK_AS TOK_ANY { $$ = compiler::Operand{}; $$.typeWord = compiler::VT_ANY; }
    ;

type_name
    : TOK_INTEGER { $$ = compiler::Operand{}; $$.typeWord = compiler::VT_INTEGER; }
    | TOK_LONG { $$ = compiler::Operand{}; $$.typeWord = compiler::VT_LONG; }
    | TOK_STRING_KW { $$ = compiler::Operand{}; $$.typeWord = compiler::VT_STRING; }
    | TOK_SINGLE { $$ = compiler::Operand{}; $$.typeWord = compiler::VT_SINGLE; }
    | TOK_DOUBLE { $$ = compiler::Operand{}; $$.typeWord = compiler::VT_DOUBLE; }
    | TOK_OBJECT_TYPE { $$ = compiler::Operand{}; $$.typeWord = compiler::VT_OBJECT; }
    ;

body
    : %empty
    | body statement_line TOK_EOL
    ;

statement_line
    : %empty
    | statement_list
    ;

/* ---- Module-level declarations ----------------------------------------- */

module_declaration
    : private_keyword module_vars { context.variables.area = compiler::AREA_NONE; }
    | public_keyword module_vars { context.variables.area = compiler::AREA_NONE; }
    ;

private_keyword
    : TOK_DIM { context.variables.area = compiler::AREA_PRIVATE; }
    | TOK_PRIVATE { context.variables.area = compiler::AREA_PRIVATE; }
    ;

public_keyword
    : TOK_PUBLIC { context.variables.area = compiler::AREA_PUBLIC; }
    | TOK_GLOBAL { context.variables.area = compiler::AREA_PUBLIC; }
    ;

module_vars
    : module_var
    | module_vars ',' module_var
    ;

module_var
    : TOK_IDENTIFIER '(' { compiler::beginFixedBounds(context); } opt_bounds ')' opt_variable_as
      { CHECK(compiler::declareModuleArray(context, $1.nameKey, $6)); }
    | TOK_IDENTIFIER TOK_AS type_name { CHECK(compiler::declareModuleVariable(context, $1.nameKey, $3.typeWord)); }
    | TOK_IDENTIFIER TOK_AS TOK_IDENTIFIER { CHECK(compiler::declareModuleOfType(context, $1.nameKey, $3.nameKey)); }
    | TOK_IDENTIFIER { CHECK(compiler::declareModuleVariable(context, $1.nameKey, 0)); }
    ;

opt_variable_as
    : %empty { $$ = compiler::Operand{}; }
    | TOK_AS type_name { $$ = $2; }
    | TOK_AS TOK_IDENTIFIER { CHECK(compiler::namedType(context, $2.nameKey, compiler::MSG_UNKNOWN_TYPE, $$)); }
    ;

opt_bounds
    : %empty
    | bounds
    ;

bounds
    : bound
    | bounds ',' bound
    ;

bound
    : expression { CHECK(compiler::fixedBound(context, nullptr, $1)); }
    | expression TOK_TO expression { CHECK(compiler::fixedBound(context, &$1, $3)); }
    ;

const_statement
    : TOK_CONST constant_definitions
    ;

constant_definitions
    : constant_definition
    | constant_definitions ',' constant_definition
    ;

constant_definition
    : TOK_IDENTIFIER '=' expression { CHECK(compiler::defineConstant(context, $1.nameKey, $3)); }
    | TOK_CONSTANT '=' expression { CHECK(compiler::defineConstant(context, $1.constantName, $3)); }
    ;

type_definition
    : TOK_TYPE TOK_IDENTIFIER TOK_EOL { CHECK(compiler::beginTypeDefinition(context, $2.nameKey)); }
      member_lines TOK_END_TYPE { CHECK(compiler::endTypeDef(context)); }
    ;

member_lines
    : %empty
    | member_lines member_line
    ;

member_line
    : member_word TOK_AS member_type TOK_EOL { CHECK(compiler::typeMember(context, $1, $3, false)); }
    | member_word '(' { compiler::beginFixedBounds(context); } bounds ')' TOK_AS member_type TOK_EOL
      { CHECK(compiler::typeMember(context, $1, $7, true)); }
    | TOK_EOL
    ;

member_type
    : type_name { $$ = $1; }
    | TOK_IDENTIFIER { $$ = compiler::Operand{}; $$.nameKey = $1.nameKey; }
    ;

declare_statement
    : TOK_DECLARE TOK_SUB procedure_name opt_lib { CHECK(compiler::beginDeclare(context, TOK_SUB, $3.nameKey)); }
      opt_parameter_list { CHECK(compiler::endDeclare(context, compiler::Operand{})); }
    | TOK_DECLARE TOK_FUNCTION procedure_name opt_lib
      { CHECK(compiler::beginDeclare(context, TOK_FUNCTION, $3.nameKey)); }
      opt_parameter_list opt_function_as { CHECK(compiler::endDeclare(context, $7)); }
    ;

opt_lib
    : %empty
    | TOK_LIB TOK_STRING opt_alias { compiler::rejectLibraryClause(context); YYABORT; }
    ;

opt_alias
    : %empty
    | TOK_ALIAS TOK_STRING
    ;

deftype_statement
    : deftype_keyword letter_ranges { compiler::endDefType(context); }
    ;

deftype_keyword
    : TOK_DEFINT { compiler::beginDefType(context, compiler::VT_INTEGER); }
    | TOK_DEFLNG { compiler::beginDefType(context, compiler::VT_LONG); }
    | TOK_DEFSNG { compiler::beginDefType(context, compiler::VT_SINGLE); }
    | TOK_DEFDBL { compiler::beginDefType(context, compiler::VT_DOUBLE); }
    | TOK_DEFSTR { compiler::beginDefType(context, compiler::VT_STRING); }
    ;

letter_ranges
    : letter_range
    | letter_ranges ',' letter_range
    ;

letter_range
    : TOK_IDENTIFIER { CHECK(compiler::letterRange(context, $1.nameKey, $1.nameKey)); }
    | TOK_IDENTIFIER '-' TOK_IDENTIFIER { CHECK(compiler::letterRange(context, $1.nameKey, $3.nameKey)); }
    ;

/* ---- Statements --------------------------------------------------------- */

// Every statement of a line marks the line first.
statement_list
    : mark statement
    | statement_list ':' mark statement
    ;

mark
    : %empty { compiler::buildLineTable(context); }
    ;

statement
    : TOK_GOTO TOK_IDENTIFIER { CHECK(compiler::compileGoto(context, pcode::OP_JUMP, $2.nameKey)); }
    | TOK_GOSUB TOK_IDENTIFIER { CHECK(compiler::compileGoto(context, pcode::OP_GOSUB, $2.nameKey)); }
    | TOK_RETURN { compiler::emitOp(context, pcode::OP_GOSUB_RETURN); }
    | TOK_ON TOK_ERROR_KW TOK_RESUME TOK_NEXT { CHECK(compiler::compileOnError(context, nullptr, nullptr)); }
    | TOK_ON TOK_ERROR_KW TOK_GOTO TOK_IDENTIFIER { CHECK(compiler::compileOnError(context, &$4, nullptr)); }
    | TOK_ON TOK_ERROR_KW TOK_GOTO TOK_NUMBER { CHECK(compiler::compileOnError(context, nullptr, &$4)); }
    | TOK_RESUME { CHECK(compiler::compileResume(context, nullptr, nullptr, false)); }
    | TOK_RESUME TOK_NEXT { CHECK(compiler::compileResume(context, nullptr, nullptr, true)); }
    | TOK_RESUME TOK_IDENTIFIER { CHECK(compiler::compileResume(context, &$2, nullptr, false)); }
    | TOK_RESUME TOK_NUMBER { CHECK(compiler::compileResume(context, nullptr, &$2, false)); }
    | TOK_IDENTIFIER ':' { CHECK(compiler::compileLabel(context, $1.nameKey)); }
    | TOK_EXIT TOK_DO { CHECK(compiler::compileExit(context, TOK_DO)); }
    | TOK_EXIT TOK_FOR { CHECK(compiler::compileExit(context, TOK_FOR)); }
    | TOK_EXIT TOK_FUNCTION { CHECK(compiler::compileExit(context, TOK_FUNCTION)); }
    | TOK_EXIT TOK_SUB { CHECK(compiler::compileExit(context, TOK_SUB)); }
    | if_statement
    | while_statement
    | for_statement
    | do_statement
    | select_statement
    | TOK_STOP { compiler::emitOp(context, pcode::OP_STOP); }
    | TOK_END { compiler::emitOp(context, pcode::OP_END); }
    | assignment_or_call
    | TOK_LET assignment_or_call
    | set_statement
    | local_dim
    | redim_statement
    | command_call
    | call_statement
    | TOK_NAME { CHECK(compiler::beginKeywordStatement(context, $1)); } statement_argument TOK_AS statement_argument
      { CHECK(compiler::endKeywordStatement(context)); }
    | mid_statement
    | file_statement
    | print_statement
    | TOK_RSET { CHECK(compiler::beginKeywordStatement(context, $1)); } reference
      { CHECK(compiler::compileArgument(context, $3)); } '=' expression
      { CHECK(compiler::endRSetStatement(context, $6)); }
    | TOK_LSET { CHECK(compiler::beginKeywordStatement(context, $1)); } reference
      { CHECK(compiler::lsetTarget(context, $3)); } '=' expression { CHECK(compiler::endLSetStatement(context, $6)); }
    | TOK_REM
    | const_statement
    ;

if_statement
    : TOK_IF if_rest
    ;

if_rest
    : if_head statement_list { compiler::endIf(context); }
    | if_head statement_list if_else statement_list { compiler::endIf(context); }
    | if_head statement_list if_elseif if_rest { compiler::endIf(context); }
    | if_head TOK_EOL block_rest { compiler::endIf(context); }
    ;

if_head
    : expression TOK_THEN { CHECK(compiler::beginIf(context, $1)); }
    ;

if_else
    : TOK_ELSE { compiler::elseOfIf(context, false); }
    ;

if_elseif
    : TOK_ELSEIF { compiler::elseOfIf(context, false); }
    ;

block_rest
    : body block_else TOK_EOL body TOK_END_IF { compiler::buildLineTable(context); }
    | body block_else statement_list TOK_EOL TOK_END_IF { compiler::buildLineTable(context); }
    | body block_elseif if_rest
    | body TOK_END_IF { compiler::buildLineTable(context); }
    ;

block_else
    : TOK_ELSE { compiler::elseOfIf(context, true); }
    ;

block_elseif
    : TOK_ELSEIF { compiler::elseOfIf(context, true); }
    ;

while_statement
    : TOK_WHILE { compiler::beginWhile(context); } expression { CHECK(compiler::whileCondition(context, $3)); }
      TOK_EOL body TOK_WEND { compiler::endWhile(context); }
    ;

for_statement
    : TOK_FOR TOK_IDENTIFIER '=' expression { CHECK(compiler::beginFor(context, $2.nameKey, $4)); }
      TOK_TO expression opt_step { CHECK(compiler::compileForHeader(context, $7, $8.typeWord != 0 || $8.typeId != 0 ? &$8 : nullptr)); }
      TOK_EOL body next_clause { CHECK(compiler::compileNext(context, $12.nameKey)); }
    ;

// A step, or nothing (an Operand with no type and typeId 0).
opt_step
    : %empty { $$ = compiler::Operand{}; }
    | TOK_STEP expression { $$ = $2; if ($$.typeWord == 0) $$.typeId = 1; }
    ;

next_clause
    : TOK_NEXT { compiler::buildLineTable(context); $$ = compiler::Operand{}; }
    | TOK_NEXT TOK_IDENTIFIER { compiler::buildLineTable(context); $$ = $2; }
    | TOK_NEXT TOK_IDENTIFIER ','
      {
          compiler::buildLineTable(context);
          $$ = $2;
          // The comma stands for a further `next` on a line of its own: the
          // line end becomes the look-ahead and `next` comes again.
          compiler::pushBackToken(context, TOK_NEXT);
          yychar = TOK_EOL;
          yylval = compiler::Operand{};
      }
    ;

do_statement
    : do_head TOK_WHILE mark expression { CHECK(compiler::doTopCondition(context, $4, true)); }
      TOK_EOL body TOK_LOOP { compiler::endDoTop(context); }
    | do_head TOK_UNTIL mark expression { CHECK(compiler::doTopCondition(context, $4, false)); }
      TOK_EOL body TOK_LOOP { compiler::endDoTop(context); }
    | do_head TOK_EOL body do_loop { CHECK(compiler::endDoBottom(context, nullptr, false)); }
    | do_head TOK_EOL body do_loop TOK_WHILE expression { CHECK(compiler::endDoBottom(context, &$6, true)); }
    | do_head TOK_EOL body do_loop TOK_UNTIL expression { CHECK(compiler::endDoBottom(context, &$6, false)); }
    ;

do_head
    : TOK_DO { compiler::beginDo(context); }
    ;

do_loop
    : TOK_LOOP { compiler::buildLineTable(context); }
    ;

select_statement
    : TOK_SELECT TOK_CASE expression eols { CHECK(compiler::beginSelect(context, $3)); } case_clauses TOK_END_SELECT
      { compiler::endSelect(context); }
    ;

case_clauses
    : case_items_clauses
    | case_items_clauses case_else
    | case_else
    ;

case_items_clauses
    : case_clause
    | case_items_clauses case_clause
    ;

case_clause
    : case_keyword case_items TOK_EOL { compiler::beginCaseBody(context); } body { compiler::endCaseBody(context); }
    ;

case_else
    : case_keyword TOK_ELSE TOK_EOL { compiler::beginCaseElse(context); } body { compiler::endCaseElse(context); }
    ;

case_keyword
    : TOK_CASE { compiler::beginCase(context); }
    ;

case_items
    : case_item
    | case_items ',' case_item
    ;

case_item
    : TOK_IS relation expression { CHECK(compiler::caseTest(context, $2.token, $3)); }
    | expression { CHECK(compiler::caseTest(context, '=', $1)); }
    | expression TOK_TO expression { CHECK(compiler::caseRange(context, $1, $3)); }
    ;

relation
    : '=' { $$ = compiler::Operand{}; $$.token = '='; }
    | TOK_NE { $$ = compiler::Operand{}; $$.token = TOK_NE; }
    | TOK_GT { $$ = compiler::Operand{}; $$.token = TOK_GT; }
    | TOK_GE { $$ = compiler::Operand{}; $$.token = TOK_GE; }
    | TOK_LT { $$ = compiler::Operand{}; $$.token = TOK_LT; }
    | TOK_LE { $$ = compiler::Operand{}; $$.token = TOK_LE; }
    ;

local_dim
    : TOK_DIM local_vars
    ;

local_vars
    : local_var
    | local_vars ',' local_var
    ;

local_var
    : TOK_IDENTIFIER '(' opt_dim_bounds ')' opt_variable_as
      { CHECK(compiler::declareLocalArray(context, $1.nameKey, $3.typeId, $5)); }
    | TOK_IDENTIFIER TOK_AS type_name { CHECK(compiler::declareLocal(context, $1.nameKey, $3.typeWord)); }
    | TOK_IDENTIFIER TOK_AS TOK_IDENTIFIER { CHECK(compiler::declareLocalOfType(context, $1.nameKey, $3.nameKey)); }
    | TOK_IDENTIFIER TOK_AS TOK_NEW TOK_IDENTIFIER { CHECK(compiler::declareLocalNew(context, $1.nameKey, $4.nameKey)); }
    | TOK_IDENTIFIER { CHECK(compiler::declareLocal(context, $1.nameKey, 0)); }
    ;

// Bounds of arrays made at run time: each pair is pushed as it is read, the
// lower bound first. The value counts the dimensions in typeId.
opt_dim_bounds
    : %empty { $$ = compiler::Operand{}; }
    | dim_bounds { $$ = $1; }
    ;

dim_bounds
    : dim_bound { $$ = compiler::Operand{}; $$.typeId = 1; }
    | dim_bounds ',' dim_bound { $$ = $1; ++$$.typeId; }
    ;

dim_bound
    : expression { CHECK(compiler::pushArrayBound(context, nullptr, $1)); }
    | expression TOK_TO { CHECK(compiler::pushArrayBound(context, &$1, compiler::Operand{})); } expression
      { CHECK(compiler::pushArrayBound(context, nullptr, $4, false)); }
    ;

redim_statement
    : TOK_REDIM opt_preserve redim_vars
    ;

opt_preserve
    : %empty { context.redimPreserve = false; }
    | TOK_PRESERVE { context.redimPreserve = true; }
    ;

redim_vars
    : redim_var
    | redim_vars ',' redim_var
    ;

redim_var
    : TOK_IDENTIFIER '(' opt_dim_bounds ')' opt_variable_as
      { CHECK(compiler::compileRedim(context, $1.nameKey, $3.typeId, $5)); }
    ;

/* ---- Assignments and calls ---------------------------------------------- */

assignment_or_call
    : target '=' { CHECK(compiler::beginAssignment(context, $1, $$)); } expression
      { CHECK(compiler::endAssignment(context, $3, $4)); }
    | target TOK_DOT { CHECK(compiler::beginMemberChain(context, $1)); } member_chain
      { compiler::endMemberChain(context); }
    | target { CHECK(compiler::beginSubCallByName(context, $1)); } opt_argument_list
      { CHECK(compiler::endSubCall(context, compiler::pushArguments(context), compiler::CALL_FORWARD_SUB)); }
    ;

// The value of a target: a name (nameKey), an element (an element Operand),
// a constant, the result of a call, or the Function's result. Only names,
// elements and the Function's result can be assigned to (message 88).
target
    : TOK_IDENTIFIER { $$ = $1; $$.typeWord = 0; }
    | TOK_IDENTIFIER '(' { CHECK(compiler::beginStatementSubscripts(context, $1.nameKey)); } argument_list ')'
      { CHECK(compiler::endIndexedOrCall(context, $$)); }
    | TOK_CONSTANT { CHECK(compiler::namedConstant(context, $1, $$)); }
    | TOK_CONSTANT '(' { CHECK(compiler::beginConstantParentheses(context, $1)); } argument_list ')'
      { CHECK(compiler::endConstantParentheses(context, $$)); }
    | TOK_FUNCTION_NAME { CHECK(compiler::functionResultTarget(context, $1, $$)); }
    | TOK_FUNCTION_NAME '(' { CHECK(compiler::beginFunctionCall(context, $1.prototypeKind, $1.nameKey)); }
      opt_argument_list ')'
      { CHECK(compiler::endFunctionCall(context, $$, compiler::pushArguments(context), $1.prototypeKind)); }
    ;

member_chain
    : member_word TOK_DOT { CHECK(compiler::stepMemberChain(context, $1)); } member_chain
    | member_parentheses ')' TOK_DOT { CHECK(compiler::continueAfterParentheses(context)); } member_chain
    | member_parentheses ')' '=' { CHECK(compiler::memberElementTarget(context, $$)); } expression
      { CHECK(compiler::endAssignment(context, $4, $5)); }
    | member_word '=' { CHECK(compiler::beginMemberAssignment(context, $1, $$)); } expression
      { CHECK(compiler::endMemberAssignment(context, $3, $4)); }
    | member_word member_statement_start opt_argument_list { CHECK(compiler::endMemberStatement(context)); }
    ;

// A method called as a statement begins before its arguments. Before `(`
// this competes with the member's own parentheses, which win: the empty rule
// binds looser than `(`.
member_statement_start
    : %empty %prec MEMBER_STATEMENT { CHECK(compiler::beginMemberStatement(context, $0)); }
    ;

// A member with parentheses in a member chain: a method or property call on
// the object on the left, or an element of an array member of a structure.
// It is ended only by the `.` or `=` that must follow the `)`, so that
// anything else is a syntax error there.
member_parentheses
    : member_word '(' { CHECK(compiler::beginMemberParentheses(context, nullptr, $1)); } opt_argument_list
    ;

set_statement
    : set_keyword target '=' { CHECK(compiler::beginAssignment(context, $2, $$)); } set_value
      { CHECK(compiler::endSetAssignment(context, $4, $5)); compiler::endSetStatement(context); }
    | set_keyword target TOK_DOT { CHECK(compiler::beginMemberChain(context, $2)); } set_chain
      { compiler::endMemberChain(context); compiler::endSetStatement(context); }
    ;

set_keyword
    : TOK_SET { CHECK(compiler::beginSetStatement(context)); }
    ;

set_chain
    : member_word TOK_DOT { CHECK(compiler::stepMemberChain(context, $1)); } set_chain
    | member_parentheses ')' TOK_DOT { CHECK(compiler::continueAfterParentheses(context)); } set_chain
    | member_parentheses ')' '=' { CHECK(compiler::memberElementTarget(context, $$)); } set_value
      { CHECK(compiler::endSetAssignment(context, $4, $5)); }
    | member_word '=' { CHECK(compiler::beginMemberAssignment(context, $1, $$)); } set_value
      { CHECK(compiler::endMemberAssignment(context, $3, $4)); }
    ;

set_value
    : expression { $$ = $1; }
    | TOK_NOTHING { $$ = compiler::nothingValue(); }
    | TOK_NEW TOK_IDENTIFIER { CHECK(compiler::newObjectValue(context, $2.nameKey, $$)); }
    ;

command_call
    : command_word { CHECK(compiler::beginSubCall(context, $1.prototypeKind, $1.nameKey)); } opt_argument_list
      { CHECK(compiler::endSubCall(context, compiler::pushArguments(context), $1.prototypeKind)); }
    | statement_keyword '=' { CHECK(compiler::beginSubCall(context, compiler::CALL_STATEMENT, $1.nameKey)); }
      opt_argument_list
      { CHECK(compiler::endSubCall(context, compiler::pushArguments(context), compiler::CALL_STATEMENT)); }
    | TOK_ERROR_KW { CHECK(compiler::beginSubCall(context, compiler::CALL_STATEMENT, compiler::keywordKey($1))); }
      opt_argument_list
      { CHECK(compiler::endSubCall(context, compiler::pushArguments(context), compiler::CALL_STATEMENT)); }
    ;

command_word
    : TOK_COMMAND { $$ = $1; }
    | TOK_COMMAND_FUNCTION { $$ = $1; $$.prototypeKind = compiler::CALL_STATEMENT; }
    ;

statement_keyword
    : TOK_DATE_S { $$ = $1; $$.nameKey = compiler::keywordKey($1); }
    | TOK_TIME_S { $$ = $1; $$.nameKey = compiler::keywordKey($1); }
    | TOK_ERR { $$ = $1; $$.nameKey = compiler::keywordKey($1); }
    ;

call_statement
    : TOK_CALL call_name { CHECK(compiler::beginSubCall(context, $2.prototypeKind, $2.nameKey)); } call_arguments
      { CHECK(compiler::endSubCall(context, compiler::pushArguments(context), $2.prototypeKind)); }
    ;

call_name
    : TOK_COMMAND { $$ = $1; }
    | TOK_COMMAND_FUNCTION { $$ = $1; $$.prototypeKind = compiler::CALL_STATEMENT; }
    | TOK_IDENTIFIER { $$ = $1; $$.prototypeKind = compiler::CALL_FORWARD_SUB; }
    ;

call_arguments
    : %empty
    | '(' opt_argument_list ')'
    ;

opt_argument_list
    : %empty
    | argument_list
    ;

// Arguments may be left out before a comma, never at the end. Each is
// passed as soon as it is compiled.
argument_list
    : expression { CHECK(compiler::compileArgument(context, $1)); }
    | argument_prefix expression { CHECK(compiler::compileArgument(context, $2)); }
    ;

argument_prefix
    : ',' { CHECK(compiler::compileMissingArgument(context)); }
    | expression ',' { CHECK(compiler::compileArgument(context, $1)); }
    | argument_prefix ',' { CHECK(compiler::compileMissingArgument(context)); }
    | argument_prefix expression ',' { CHECK(compiler::compileArgument(context, $2)); }
    ;

// A place in memory that a keyword statement writes.
reference
    : TOK_IDENTIFIER { CHECK(compiler::variableOperand(context, $1.nameKey, $$)); }
    | TOK_IDENTIFIER '(' { CHECK(compiler::beginReferenceSubscripts(context, $1.nameKey)); } argument_list ')'
      { CHECK(compiler::endIndexedOrCall(context, $$)); }
    | reference TOK_DOT member_word { CHECK(compiler::referenceMember(context, $1, $3, $$)); }
    ;

/* ---- Keyword statements ------------------------------------------------- */

statement_argument
    : expression { CHECK(compiler::compileArgument(context, $1)); }
    ;

mid_statement
    : mid_start ')' '=' expression { CHECK(compiler::endMidStatement(context, $4, nullptr)); }
    // The length is read before the text but passed after it: it is an
    // Integer while it is compiled.
    | mid_start ',' { compiler::pushExpectedType(context, compiler::VT_INTEGER); } expression ')'
      { compiler::popExpectedType(context); } '=' expression { CHECK(compiler::endMidStatement(context, $8, &$4)); }
    ;

mid_start
    : TOK_MID_S '(' { CHECK(compiler::beginKeywordStatement(context, $1)); } reference
      { CHECK(compiler::compileArgument(context, $4)); } ',' statement_argument
    ;

// The file number is passed when it is read.
file_number
    : '#' expression { CHECK(compiler::fileNumberArgument(context, $2)); }
    | expression { CHECK(compiler::fileNumberArgument(context, $1)); }
    ;

file_statement
    : open_start opt_record_length
      { CHECK(compiler::endOpenStatement(context, $1.value.words[0], $1.value.words[1], $1.value.words[2])); }
    | close_keyword { CHECK(compiler::endKeywordStatement(context)); }
    | close_keyword file_numbers { CHECK(compiler::endKeywordStatement(context)); }
    | TOK_WRITE { CHECK(compiler::beginKeywordStatement(context, $1)); } file_number opt_write_items
      { CHECK(compiler::endWriteStatement(context)); }
    | TOK_INPUT { CHECK(compiler::beginKeywordStatement(context, $1)); } file_number ',' input_vars
      { CHECK(compiler::endInputStatement(context)); }
    | TOK_LINE TOK_INPUT { CHECK(compiler::beginKeywordStatement(context, $1)); } file_number ',' input_var
      { CHECK(compiler::endLineInputStatement(context, $6)); }
    | get_put_keyword file_number ',' ',' reference { CHECK(compiler::endGetPutStatement(context, nullptr, $5)); }
    | get_put_keyword file_number ',' expression ',' reference
      { CHECK(compiler::endGetPutStatement(context, &$4, $6)); }
    | TOK_SEEK { CHECK(compiler::beginKeywordStatement(context, $1)); } file_number ',' statement_argument
      { CHECK(compiler::endKeywordStatement(context)); }
    | TOK_WIDTH { CHECK(compiler::beginKeywordStatement(context, $1)); } '#' statement_argument ','
      statement_argument { CHECK(compiler::endKeywordStatement(context)); }
    | lock_keyword file_number { CHECK(compiler::endLockStatement(context, compiler::RANGE_NONE, nullptr, nullptr)); }
    | lock_keyword file_number ',' expression
      { CHECK(compiler::endLockStatement(context, compiler::RANGE_RECORD, &$4, nullptr)); }
    | lock_keyword file_number ',' expression TOK_TO expression
      { CHECK(compiler::endLockStatement(context, compiler::RANGE_FROM_TO, &$4, &$6)); }
    | lock_keyword file_number ',' TOK_TO expression
      { CHECK(compiler::endLockStatement(context, compiler::RANGE_UP_TO, nullptr, &$5)); }
    ;

// `open` up to its file number; the value holds the mode, access and lock
// clauses in its first three words.
open_start
    : TOK_OPEN { CHECK(compiler::beginKeywordStatement(context, $1)); } statement_argument opt_open_mode opt_open_access
      opt_open_lock TOK_AS file_number
      {
          CHECK(compiler::checkOpenAccess(context, $4.typeId, $5.typeId));
          $$ = compiler::Operand{};
          $$.value.words[0] = $4.typeId;
          $$.value.words[1] = $5.typeId;
          $$.value.words[2] = $6.typeId;
      }
    ;

close_keyword
    : TOK_CLOSE { CHECK(compiler::beginKeywordStatement(context, $1)); }
    ;

get_put_keyword
    : TOK_GET { CHECK(compiler::beginKeywordStatement(context, $1)); }
    | TOK_PUT { CHECK(compiler::beginKeywordStatement(context, $1)); }
    ;

lock_keyword
    : TOK_LOCK { CHECK(compiler::beginKeywordStatement(context, $1)); }
    | TOK_UNLOCK { CHECK(compiler::beginKeywordStatement(context, $1)); }
    ;

// The value of each clause is its code in typeId.
opt_open_mode
    : %empty { $$ = compiler::Operand{}; $$.typeId = compiler::OPEN_RANDOM; }
    | TOK_FOR TOK_INPUT { $$ = compiler::Operand{}; $$.typeId = compiler::OPEN_INPUT; }
    | TOK_FOR TOK_OUTPUT { $$ = compiler::Operand{}; $$.typeId = compiler::OPEN_OUTPUT; }
    | TOK_FOR TOK_APPEND { $$ = compiler::Operand{}; $$.typeId = compiler::OPEN_APPEND; }
    | TOK_FOR TOK_BINARY { $$ = compiler::Operand{}; $$.typeId = compiler::OPEN_BINARY; }
    | TOK_FOR TOK_RANDOM { $$ = compiler::Operand{}; $$.typeId = compiler::OPEN_RANDOM; }
    ;

opt_open_access
    : %empty { $$ = compiler::Operand{}; $$.typeId = compiler::ACCESS_NONE; }
    | TOK_ACCESS TOK_READ { $$ = compiler::Operand{}; $$.typeId = compiler::ACCESS_READ; }
    | TOK_ACCESS TOK_WRITE { $$ = compiler::Operand{}; $$.typeId = compiler::ACCESS_WRITE; }
    | TOK_ACCESS TOK_READ TOK_WRITE { $$ = compiler::Operand{}; $$.typeId = compiler::ACCESS_READ_WRITE; }
    ;

opt_open_lock
    : %empty { $$ = compiler::Operand{}; $$.typeId = compiler::LOCK_NONE; }
    | TOK_SHARED { $$ = compiler::Operand{}; $$.typeId = compiler::LOCK_SHARED; }
    | TOK_LOCK TOK_READ { $$ = compiler::Operand{}; $$.typeId = compiler::LOCK_READ; }
    | TOK_LOCK TOK_WRITE { $$ = compiler::Operand{}; $$.typeId = compiler::LOCK_WRITE; }
    | TOK_LOCK TOK_READ TOK_WRITE { $$ = compiler::Operand{}; $$.typeId = compiler::LOCK_READ_WRITE; }
    ;

opt_record_length
    : %empty
    | TOK_LEN '=' statement_argument
    ;

file_numbers
    : file_number
    | file_numbers ',' file_number
    ;

opt_write_items
    : %empty
    | ',' write_items
    ;

write_items
    : expression { CHECK(compiler::writeItem(context, $1)); }
    | write_items ',' expression { CHECK(compiler::writeItem(context, $3)); }
    ;

input_vars
    : input_var { CHECK(compiler::inputItem(context, $1)); }
    | input_vars ',' input_var { CHECK(compiler::inputItem(context, $3)); }
    ;

input_var
    : TOK_IDENTIFIER { CHECK(compiler::variableOrNewLocal(context, $1.nameKey, $$)); }
    | TOK_IDENTIFIER '(' { CHECK(compiler::beginInputSubscripts(context, $1.nameKey)); } argument_list ')'
      { CHECK(compiler::endIndexedOrCall(context, $$)); }
    | input_var TOK_DOT member_word { CHECK(compiler::referenceMember(context, $1, $3, $$)); }
    | input_var TOK_DOT member_word '(' { CHECK(compiler::beginMemberParentheses(context, &$1, $3)); } argument_list ')'
      { CHECK(compiler::endReferenceMemberElement(context, $$)); }
    ;

print_statement
    : TOK_PRINT { compiler::beginUncheckedCall(context); } opt_print_items
      { compiler::endUncheckedCall(context, compiler::PRINT_ROUTINE, $3.typeId); }
    | TOK_PRINT '#' { compiler::beginUncheckedCall(context); } expression
      { CHECK(compiler::printFileNumber(context, $4, $$)); } ',' opt_print_items
      { compiler::endPrintToFile(context, $5, $7.typeId); }
    ;

opt_print_items
    : %empty { $$ = compiler::Operand{}; }
    | print_items { $$ = $1; }
    ;

// Right-recursive, as the pushes run from the last item back to the first.
// The value of print_items counts the items in typeId.
print_items
    : print_value { $$ = compiler::printItem(context, &$1, 0, nullptr); }
    | print_value print_separator { $$ = compiler::printItem(context, &$1, $2.token, nullptr); }
    | print_separator { $$ = compiler::printItem(context, nullptr, $1.token, nullptr); }
    | print_value print_separator print_items { $$ = compiler::printItem(context, &$1, $2.token, &$3); }
    | print_position print_items { $$ = compiler::printItem(context, &$1, 0, &$2); }
    | print_separator print_items { $$ = compiler::printItem(context, nullptr, $1.token, &$2); }
    ;

print_value
    : expression { CHECK(compiler::printValue(context, $1, $$)); }
    ;

print_position
    : TOK_TAB '(' expression ')' { CHECK(compiler::printPosition(context, $3, 0x10, $$)); }
    | TOK_SPC '(' expression ')' { CHECK(compiler::printPosition(context, $3, 0x20, $$)); }
    ;

print_separator
    : ',' { $$ = compiler::Operand{}; $$.token = ','; }
    | ';' { $$ = compiler::Operand{}; $$.token = ';'; }
    ;

/* ---- Expressions -------------------------------------------------------- */

expression
    : expression '^' expression { CHECK(compiler::compileBinaryOperator(context, '^', $$, $1, $3)); }
    | expression '*' expression { CHECK(compiler::compileBinaryOperator(context, '*', $$, $1, $3)); }
    | expression '/' expression { CHECK(compiler::compileBinaryOperator(context, '/', $$, $1, $3)); }
    | expression '\\' expression { CHECK(compiler::compileBinaryOperator(context, '\\', $$, $1, $3)); }
    | expression TOK_MOD expression { CHECK(compiler::compileBinaryOperator(context, TOK_MOD, $$, $1, $3)); }
    | expression '+' expression { CHECK(compiler::compileBinaryOperator(context, '+', $$, $1, $3)); }
    | expression '-' expression { CHECK(compiler::compileBinaryOperator(context, '-', $$, $1, $3)); }
    | expression '&' expression { CHECK(compiler::compileBinaryOperator(context, '&', $$, $1, $3)); }
    | expression '=' expression { CHECK(compiler::compileBinaryOperator(context, '=', $$, $1, $3)); }
    | expression TOK_NE expression { CHECK(compiler::compileBinaryOperator(context, TOK_NE, $$, $1, $3)); }
    | expression TOK_GT expression { CHECK(compiler::compileBinaryOperator(context, TOK_GT, $$, $1, $3)); }
    | expression TOK_GE expression { CHECK(compiler::compileBinaryOperator(context, TOK_GE, $$, $1, $3)); }
    | expression TOK_LT expression { CHECK(compiler::compileBinaryOperator(context, TOK_LT, $$, $1, $3)); }
    | expression TOK_LE expression { CHECK(compiler::compileBinaryOperator(context, TOK_LE, $$, $1, $3)); }
    | expression TOK_LIKE expression { CHECK(compiler::compileBinaryOperator(context, TOK_LIKE, $$, $1, $3)); }
    | expression TOK_IS expression { CHECK(compiler::compileBinaryOperator(context, TOK_IS, $$, $1, $3)); }
    | expression TOK_IS_NOT expression { CHECK(compiler::compileBinaryOperator(context, TOK_IS_NOT, $$, $1, $3)); }
    | expression TOK_AND expression { CHECK(compiler::compileBinaryOperator(context, TOK_AND, $$, $1, $3)); }
    | expression TOK_OR expression { CHECK(compiler::compileBinaryOperator(context, TOK_OR, $$, $1, $3)); }
    | expression TOK_XOR expression { CHECK(compiler::compileBinaryOperator(context, TOK_XOR, $$, $1, $3)); }
    | expression TOK_EQV expression { CHECK(compiler::compileBinaryOperator(context, TOK_EQV, $$, $1, $3)); }
    | expression TOK_IMP expression { CHECK(compiler::compileBinaryOperator(context, TOK_IMP, $$, $1, $3)); }
    | '-' expression %prec TOK_UNARY_MINUS { CHECK(compiler::compileUnaryOperator(context, '-', $$, $2)); }
    | TOK_NOT expression { CHECK(compiler::compileUnaryOperator(context, TOK_NOT, $$, $2)); }
    | expression TOK_DOT member_word { CHECK(compiler::memberAccess(context, $1, $3, $$)); }
    | expression TOK_DOT member_word '(' { CHECK(compiler::beginMemberParentheses(context, &$1, $3)); }
      opt_argument_list ')' { CHECK(compiler::endMemberParentheses(context, true, $$)); }
    | expression TOK_IS TOK_NOTHING { CHECK(compiler::compareWithNothing(context, TOK_IS, $1, $$)); }
    | expression TOK_IS_NOT TOK_NOTHING { CHECK(compiler::compareWithNothing(context, TOK_IS_NOT, $1, $$)); }
    | operand { $$ = $1; }
    ;

operand
    : TOK_IDENTIFIER { CHECK(compiler::nameOperand(context, $1.nameKey, $$)); }
    | TOK_IDENTIFIER '(' { CHECK(compiler::beginIndexedOrCall(context, $1.nameKey)); } opt_argument_list ')'
      { CHECK(compiler::endIndexedOrCall(context, $$)); }
    | TOK_CONSTANT { CHECK(compiler::namedConstant(context, $1, $$)); }
    | TOK_CONSTANT '(' { CHECK(compiler::beginConstantParentheses(context, $1)); } argument_list ')'
      { CHECK(compiler::endConstantParentheses(context, $$)); }
    | TOK_STRING { $$ = $1; }
    | TOK_NUMBER { $$ = $1; }
    | function_call { $$ = $1; }
    | '(' expression ')' { CHECK(compiler::parenthesised(context, $2, $$)); }
    ;

function_call
    : function_word { CHECK(compiler::beginFunctionCall(context, $1.prototypeKind, $1.nameKey)); } opt_call_arguments
      { CHECK(compiler::endFunctionCall(context, $$, compiler::pushArguments(context), $1.prototypeKind)); }
    | input_count expression ')'
      {
          CHECK(compiler::compileArgument(context, $2));
          CHECK(compiler::endFunctionCall(context, $$, compiler::pushArguments(context), compiler::CALL_FUNCTION));
      }
    | input_count '#' expression ')'
      {
          CHECK(compiler::compileArgument(context, $3));
          CHECK(compiler::endFunctionCall(context, $$, compiler::pushArguments(context), compiler::CALL_FUNCTION));
      }
    | TOK_CHR_S '(' expression ')' { CHECK(compiler::compileChr(context, $1, $3, $$)); }
    | TOK_LEN '(' expression ')' { CHECK(compiler::compileLen(context, $3, $$)); }
    ;

// `input$(count, ...`: the count first, the file number after it.
input_count
    : TOK_INPUT_S '('
      { CHECK(compiler::beginFunctionCall(context, compiler::CALL_FUNCTION, compiler::keywordKey($1))); }
      expression ',' { CHECK(compiler::compileArgument(context, $4)); }
    ;

opt_call_arguments
    : %empty
    | '(' opt_argument_list ')'
    ;

function_word
    : TOK_FUNCTION_NAME { $$ = $1; }
    | TOK_COMMAND_FUNCTION { $$ = $1; $$.prototypeKind = compiler::CALL_FUNCTION; }
    | TOK_DATE_S { $$ = $1; $$.nameKey = compiler::keywordKey($1); $$.prototypeKind = compiler::CALL_FUNCTION; }
    | TOK_TIME_S { $$ = $1; $$.nameKey = compiler::keywordKey($1); $$.prototypeKind = compiler::CALL_FUNCTION; }
    | TOK_ERR { $$ = $1; $$.nameKey = compiler::keywordKey($1); $$.prototypeKind = compiler::CALL_FUNCTION; }
    | TOK_MID_S { $$ = $1; $$.nameKey = compiler::keywordKey($1); $$.prototypeKind = compiler::CALL_FUNCTION; }
    | TOK_SEEK { $$ = $1; $$.nameKey = compiler::keywordKey($1); $$.prototypeKind = compiler::CALL_FUNCTION; }
    | TOK_RANDOM { $$ = $1; $$.nameKey = compiler::keywordKey($1); $$.prototypeKind = compiler::CALL_FUNCTION; }
    ;

// Any word names a member, reserved words included (obj.print, obj.end).
member_word
    : TOK_IDENTIFIER | TOK_COMMAND | TOK_FUNCTION_NAME | TOK_COMMAND_FUNCTION | TOK_CONSTANT | TOK_RESERVED_NAME
    | TOK_STATIC | TOK_SUB | TOK_BYVAL | TOK_AS | TOK_LET | TOK_LSET | TOK_RSET | TOK_SET | TOK_IF | TOK_THEN
    | TOK_ELSE | TOK_ELSEIF | TOK_END | TOK_GOTO | TOK_EXIT | TOK_WHILE | TOK_WEND | TOK_FOR | TOK_TO | TOK_STEP
    | TOK_NEXT | TOK_DO | TOK_CONST | TOK_DIM | TOK_ON | TOK_ERROR_KW | TOK_RESUME | TOK_FUNCTION | TOK_NAME
    | TOK_DATE_S | TOK_TIME_S | TOK_ERR | TOK_SELECT | TOK_CASE | TOK_IS | TOK_DECLARE | TOK_LIB | TOK_ALIAS
    | TOK_REM | TOK_CALL | TOK_OPEN | TOK_INPUT | TOK_OUTPUT | TOK_APPEND | TOK_BINARY | TOK_RANDOM | TOK_ACCESS
    | TOK_READ | TOK_SHARED | TOK_LINE | TOK_PRINT | TOK_SPC | TOK_TAB | TOK_SEEK | TOK_WIDTH | TOK_LOCK
    | TOK_UNLOCK | TOK_GET | TOK_PUT | TOK_WRITE | TOK_CLOSE | TOK_MID_S | TOK_REDIM | TOK_PRESERVE | TOK_STOP
    | TOK_LOOP | TOK_UNTIL | TOK_GOSUB | TOK_RETURN | TOK_OPTION | TOK_BASE | TOK_COMPARE | TOK_INPUT_S
    | TOK_CHR_S | TOK_LEN | TOK_GLOBAL | TOK_PRIVATE | TOK_PUBLIC | TOK_NEW | TOK_NOTHING | TOK_ANY | TOK_DEFINT
    | TOK_DEFLNG | TOK_DEFSNG | TOK_DEFDBL | TOK_DEFSTR | TOK_STRING_KW | TOK_INTEGER | TOK_LONG | TOK_SINGLE
    | TOK_DOUBLE | TOK_TEXT | TOK_TYPE | TOK_IMP | TOK_EQV | TOK_XOR | TOK_OR | TOK_AND | TOK_NOT | TOK_LIKE
    | TOK_MOD
    ;

%%

namespace compiler {

int parseTokens(CompilerContext& context)
{
    return script_parse(context);
}

}  // namespace compiler

// The syntax error of the current state: the encountered token and the
// tokens the tables would have shifted there.
static int yyreport_syntax_error(const yypcontext_t* parser, compiler::CompilerContext& context)
{
    const yysymbol_kind_t lookahead = yypcontext_token(parser);
    // A character that no rule uses has no symbol of its own: the token the
    // lexer delivered names it.
    const std::uint16_t encountered = lookahead == YYSYMBOL_YYUNDEF ? context.lastParserToken
                                                                    : compiler::tokenOfSymbol(static_cast<int>(lookahead));
    compiler::beginSyntaxError(context, encountered);
    yysymbol_kind_t expected[YYNTOKENS];
    const int count = yypcontext_expected_tokens(parser, expected, YYNTOKENS);
    for (int i = 0; i < count; ++i)
        compiler::collectExpectedTokens(context, compiler::tokenOfSymbol(static_cast<int>(expected[i])));
    compiler::reportExpected(context);
    return 0;
}

namespace compiler {

// Bison numbers symbols its own way; the messages name tokens.
std::uint16_t tokenOfSymbol(int symbol)
{
    static const auto table = [] {
        std::array<std::uint16_t, YYNTOKENS> tokens{};
        for (int token = 0; token <= compiler::TOK_LAST; ++token) {
            const int kind = YYTRANSLATE(token);
            if (kind > YYSYMBOL_YYUNDEF && kind < YYNTOKENS) tokens[static_cast<std::size_t>(kind)] = static_cast<std::uint16_t>(token);
        }
        return tokens;
    }();
    return symbol >= 0 && symbol < YYNTOKENS ? table[static_cast<std::size_t>(symbol)] : 0;
}

}  // namespace compiler
