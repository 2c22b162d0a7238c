// The syntax tree of the host script language, as the parser builds it and the interpreter runs
// it. Names are upper-cased and local variables resolved to slots at parse time, so running a
// node does no text work beyond what the language itself asks for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/value.h"
#include "host/lang/lexer.h"
#include "host/lang/table_provider.h"

namespace host::lang {

class Interp;
struct Program;
struct Routine;
struct Builtin;
struct ScriptClass;
class ScriptObject;

enum class Flow : uint8_t { Normal, Loop, Exit, Return };

// Kinds the interpreter tells apart without a dynamic_cast.
enum class ExprKind : uint8_t { Other, Literal, Name, Call, Member, Index, This, With };

// A plain number (type N) on its way through an expression, without a Value around it.
struct Num {
  double d = 0;
  int dec = 0;
};

struct Expr {
  int line = 0;
  ExprKind kind = ExprKind::Other;
  virtual ~Expr() = default;
  virtual Value eval(Interp& x) const = 0;
  // Evaluates once: true with n set when the value is a plain number, else false with v set.
  virtual bool evalNum(Interp& x, Num& n, Value& v) const;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
  int line = 0;
  virtual ~Stmt() = default;
  virtual Flow exec(Interp& x) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

// An argument of a call: by value, or `@name` by reference.
struct Arg {
  ExprPtr expr;  // null for an omitted argument f(a, , c) and for by-reference ones
  bool byRef = false;
  std::string name;  // upper-cased, for byRef
  int slot = -1;
};

// Text with <<expr>> merge fields, split once per set of delimiters.
struct MergeText {
  std::string raw;
  struct Segment {
    std::string literal;
    ExprPtr expr;
  };
  mutable std::string open, close;  // delimiters the segments were split with
  mutable std::vector<Segment> segments;
  mutable bool hasFields = false;
};

// --- expressions --------------------------------------------------------------------------

struct LiteralExpr : Expr {
  LiteralExpr() { kind = ExprKind::Literal; }
  Value value;
  bool isNum = false;  // value is a plain number, also kept as num
  Num num;
  void set(Value v) {
    value = std::move(v);
    isNum = value.type() == Type::Numeric;
    if (isNum) num = {value.number(), value.decimals()};
  }
  Value eval(Interp&) const override { return value; }
  bool evalNum(Interp& x, Num& n, Value& v) const override;
};

struct NameExpr : Expr {  // a variable, or a field of the current work area
  NameExpr() { kind = ExprKind::Name; }
  std::string name;         // upper
  int slot = -1;            // local slot of the enclosing routine, -1 when none
  bool mdot = false;        // m.name: never a field
  mutable FieldSite field;  // where the name was last found among the current fields
  Value eval(Interp& x) const override;
  bool evalNum(Interp& x, Num& n, Value& v) const override;
};

struct ThisExpr : Expr {
  ThisExpr() { kind = ExprKind::This; }
  Value eval(Interp& x) const override;
};

struct WithExpr : Expr {  // the object of the innermost WITH (for `.member`)
  WithExpr() { kind = ExprKind::With; }
  Value eval(Interp& x) const override;
};

struct MemberExpr : Expr {
  MemberExpr() { kind = ExprKind::Member; }
  ExprPtr base;
  std::string name;  // upper
  std::string written;
  mutable size_t hint = 0;  // where the property was last found in a script object's map
  Value eval(Interp& x) const override;
  bool evalNum(Interp& x, Num& n, Value& v) const override;
};

struct MethodCallExpr : Expr {
  ExprPtr base;
  std::string name, written;
  std::vector<Arg> args;
  mutable const ScriptClass* cachedClass = nullptr;  // most derived class of the last receiver
  mutable const Routine* cachedMethod = nullptr;
  mutable const ScriptClass* cachedOwner = nullptr;
  mutable uint64_t cacheGen = 0;
  Value eval(Interp& x) const override;
  // The receiver's method of this name, found again when its class or the generation changed.
  const Routine* resolve(Interp& x, const ScriptObject& so) const;
};

// name(args): an array element when name holds an array, else a function or routine.
struct CallExpr : Expr {
  CallExpr() { kind = ExprKind::Call; }
  std::string name;
  int slot = -1;
  const Builtin* builtin = nullptr;
  std::vector<Arg> args;
  mutable const Routine* cached = nullptr;
  mutable uint64_t cacheGen = 0;
  mutable const Program* cacheScope = nullptr;
  Value eval(Interp& x) const override;
  bool evalNum(Interp& x, Num& n, Value& v) const override;
};

// expr[index]: an element of an array held in a property.
struct IndexExpr : Expr {
  IndexExpr() { kind = ExprKind::Index; }
  ExprPtr base;
  std::vector<ExprPtr> index;
  Value eval(Interp& x) const override;
};

struct IifExpr : Expr {  // IIF(cond, a, b) evaluates only the chosen branch
  ExprPtr cond, yes, no;
  Value eval(Interp& x) const override;
};

struct UnaryExpr : Expr {
  Op op;
  ExprPtr operand;
  Value eval(Interp& x) const override;
};

struct BinaryExpr : Expr {
  Op op;
  ExprPtr left, right;
  Value eval(Interp& x) const override;
  bool evalNum(Interp& x, Num& n, Value& v) const override;
};

struct AndExpr : Expr {
  ExprPtr left, right;
  Value eval(Interp& x) const override;
};
struct OrExpr : Expr {
  ExprPtr left, right;
  Value eval(Interp& x) const override;
};

// --- statements ---------------------------------------------------------------------------

struct ExprStmt : Stmt {
  ExprPtr expr;
  Flow exec(Interp& x) const override;
};

struct AssignStmt : Stmt {
  ExprPtr target;  // NameExpr, CallExpr (array element), MemberExpr, IndexExpr
  ExprPtr value;
  // For `s = s + e`: e, appended in place when both are texts.
  const Expr* appendRhs = nullptr;
  // For `THIS.p = THIS.p op e` where e is a name or literal: the right side.
  const struct BinaryExpr* selfUpdate = nullptr;
  Flow exec(Interp& x) const override;
};

struct StoreStmt : Stmt {
  ExprPtr value;
  std::vector<ExprPtr> targets;
  Flow exec(Interp& x) const override;
};

struct PrintStmt : Stmt {
  bool newline = true;
  std::vector<ExprPtr> values;
  Flow exec(Interp& x) const override;
};

struct MergeLineStmt : Stmt {
  bool noNewline = false;
  MergeText text;
  Flow exec(Interp& x) const override;
};

struct TextBlockStmt : Stmt {
  ExprPtr target;  // TO var, or null
  bool additive = false, textmerge = false, noshow = false;
  int pretext = 0;
  std::vector<MergeText> lines;
  bool raw = false;  // template literal: emitted exactly, no line ends added
  Flow exec(Interp& x) const override;
};

struct EmitExprStmt : Stmt {  // template <%= expr %>
  ExprPtr expr;
  Flow exec(Interp& x) const override;
};

struct IfStmt : Stmt {
  ExprPtr cond;
  Block then, otherwise;
  Flow exec(Interp& x) const override;
};

struct CaseStmt : Stmt {
  std::vector<std::pair<ExprPtr, Block>> cases;
  Block otherwise;
  Flow exec(Interp& x) const override;
};

struct WhileStmt : Stmt {
  ExprPtr cond;
  Block body;
  Flow exec(Interp& x) const override;
};

struct ForStmt : Stmt {
  ExprPtr var;  // NameExpr
  ExprPtr from, to, step;
  Block body;
  Flow exec(Interp& x) const override;
};

struct ForEachStmt : Stmt {
  ExprPtr var;
  ExprPtr collection;
  Block body;
  Flow exec(Interp& x) const override;
};

struct SimpleFlowStmt : Stmt {  // LOOP, EXIT
  Flow flow;
  Flow exec(Interp&) const override { return flow; }
};

struct ReturnStmt : Stmt {
  ExprPtr value;
  Flow exec(Interp& x) const override;
};

struct WithStmt : Stmt {
  ExprPtr object;
  Block body;
  Flow exec(Interp& x) const override;
};

struct TryStmt : Stmt {
  Block body, handler, finally;
  ExprPtr catchTo;
  bool hasCatch = false;
  Flow exec(Interp& x) const override;
};

struct ErrorStmt : Stmt {
  ExprPtr value;
  Flow exec(Interp& x) const override;
};

struct DeclareStmt : Stmt {  // LOCAL, PRIVATE, PUBLIC, DIMENSION
  enum Kind { Local, Private, Public, Dimension } kind = Local;
  struct Item {
    std::string name;
    int slot = -1;
    ExprPtr rows, columns;  // an array when rows is set
    ExprPtr target;         // DIMENSION of an existing name
  };
  std::vector<Item> items;
  bool privateAll = false;  // PRIVATE ALL
  Flow exec(Interp& x) const override;
};

struct ParametersStmt : Stmt {
  bool local = false;
  std::vector<std::pair<std::string, int>> names;  // upper name, slot
  Flow exec(Interp& x) const override;
};

struct ReleaseStmt : Stmt {
  std::vector<std::pair<std::string, int>> names;
  bool all = false;
  Flow exec(Interp& x) const override;
};

struct DoStmt : Stmt {
  std::string name;  // routine, or a program file
  ExprPtr nameExpr;  // DO (expr)
  std::vector<Arg> args;
  Flow exec(Interp& x) const override;
};

struct SetStmt : Stmt {
  std::string name;  // EXACT, DATE, ...
  std::string word;  // ON, OFF or a keyword value (AMERICAN)
  ExprPtr value;     // SET name TO expr
  bool to = false;
  Flow exec(Interp& x) const override;
};

struct SetProcedureStmt : Stmt {
  std::vector<ExprPtr> files;
  bool additive = false, release = false;
  Flow exec(Interp& x) const override;
};

struct SetTextMergeStmt : Stmt {
  enum Kind { Switch, Output, Delimiters } kind = Switch;
  int on = -1;   // -1 unchanged
  ExprPtr file;  // TO file; null with Output closes
  bool additive = false, noshow = false;
  ExprPtr open, close;
  Flow exec(Interp& x) const override;
};

// A table statement or SQL command, handed to the table provider.
struct TableStmt : Stmt {
  std::string command;  // "USE", "SELECT", "GO", ... ; SQL commands "SQL SELECT" etc.
  // Clauses by keyword (upper). Expression clauses hold expressions; name clauses a text.
  struct Clause {
    std::string keyword;
    std::vector<ExprPtr> exprs;
    std::vector<std::string> names;
  };
  std::vector<Clause> clauses;
  std::string text;           // the statement's source text
  std::vector<Token> tokens;  // all of it, for SQL translation
  Flow exec(Interp& x) const override;
};

struct ScanStmt : Stmt {
  ExprPtr forCond, whileCond;
  Block body;
  Flow exec(Interp& x) const override;
};

struct NopStmt : Stmt {
  Flow exec(Interp&) const override { return Flow::Normal; }
};

// --- program structure ---------------------------------------------------------------------

struct ScriptClass;
class ScriptObject;

struct Routine {
  std::string name;  // upper
  std::string written;
  std::vector<std::pair<std::string, int>> params;  // inline (name, slot)
  std::vector<std::string> slotNames;               // locals by slot
  Block body;
  Program* program = nullptr;
  ScriptClass* owner = nullptr;  // for methods
  bool readsArgList = false;     // has PARAMETERS / LPARAMETERS: arguments stay in a list
  int slotOf(std::string_view upperName) const;
};

struct ScriptClass {
  std::string name, written;  // upper, as written
  std::string baseName;       // upper
  struct Property {
    std::string name, written;
    ExprPtr value;
  };
  std::vector<Property> properties;
  std::map<std::string, std::unique_ptr<Routine>, std::less<>> methods;
  // ADD OBJECT members, made with each instance in this order after the class's properties.
  // A member's class is based on the class it names (name = baseName = that class); its
  // properties are the WITH list and its methods the container's "member.event" procedures.
  struct Member {
    std::string path;     // upper: the dotted names of the member it is added to, or empty
    std::string name;     // upper
    std::string written;  // the whole dotted name as written
    std::unique_ptr<ScriptClass> cls;
    std::string fullName() const { return path.empty() ? name : path + "." + name; }
  };
  std::vector<Member> members;
  // "member.event" methods of a subclass for members its base classes add: each member path's
  // methods as a class that goes in front of the member's own when an instance is made.
  std::map<std::string, std::unique_ptr<ScriptClass>, std::less<>> memberOverrides;
  bool isMemberOverride = false;  // such a class names no class of its own
  Program* program = nullptr;
};

struct Program : std::enable_shared_from_this<Program> {
  std::string name;  // file name or "(code)"
  std::map<int, std::string> lineTexts;
  Routine main;
  std::map<std::string, std::unique_ptr<Routine>, std::less<>> routines;
  std::map<std::string, std::unique_ptr<ScriptClass>, std::less<>> classes;
  std::vector<Line> lines;  // what it was parsed from (kept for compiling)
  std::string lineText(int line) const;
};

}  // namespace host::lang
