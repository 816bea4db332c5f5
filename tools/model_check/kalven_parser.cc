/*
 * Turns the tokens of a Lexer into statement and expression trees by recursive descent, deciding
 * from the next token alone. statement() picks a form by its first word and calls itself for
 * nested bodies, while expressions go down from expression() through sum(), product() and unary()
 * to primary(), one level for each strength of binding. The set of section names the Parser was
 * given decides whether a leading name opens a section statement or an ordinary one. An error
 * leaves through stop(), so a caller gets a whole tree or none.
 */
#include "model_check/kalven_parser.h"

#include <cmath>

namespace model_check {

// The names of a name list ("a, b, c[4]"): names and their counts (-1 without brackets).
std::vector<std::pair<std::string, int>> name_list(Lexer& in, bool counts) {
  std::vector<std::pair<std::string, int>> names;
  while (true) {
    std::string name = in.ident();
    int count = -1;
    // Without counts a bracket is left unread for whatever reads next. With them, "a, c[1]" gives
    // (a, -1) and (c, 1), which Runner::create() keeps apart: one section named "a", one named
    // "c[0]".
    if (counts && in.at("[")) {
      in.next();
      const Token n = in.next();
      // Only whole numbers from 1 up pass; 2.5 has to stop here, as the cast below would cut it
      // down to 2.
      if (n.kind != Tok::number || n.number < 1 || n.number != std::floor(n.number)) {
        stop(n.line, "an array size " + shown(n));
      }
      count = static_cast<int>(n.number);
      in.expect("]");
    }
    names.emplace_back(std::move(name), count);
    if (!in.at(",")) break;
    in.next();
  }
  // The bound counts names, not array elements: c[5000] is one name. A list of exactly kMaxNames
  // still passes.
  if (names.size() > kMaxNames) {
    stop(in.line(), "a statement of " + std::to_string(names.size()) + " names (at most " +
                        std::to_string(kMaxNames) + ")");
  }
  return names;
}

// Forms that hold another statement (for, forall, forsec, if, a section prefix) return without
// end_statement(), because the inner statement has already dealt with the end of the line. In
// "forall { nseg = 1 }" the assignment stops before the "}", block() takes the "}", and the
// end_statement() after it takes the newline.
Stmt Parser::statement() {
  const Token& t = in_.peek();
  Stmt s;
  s.line = t.line;
  if (in_.at("{")) {
    s.kind = Stmt::Kind::block;
    s.body = block();
    end_statement();
    return s;
  }
  if (t.kind == Tok::ident) {
    const std::string_view word = t.text;
    if (word == "for") return loop();
    if (word == "forall") {
      in_.next();
      s.kind = Stmt::Kind::forall;
      s.body.push_back(statement());
      return s;
    }
    if (word == "forsec") {
      in_.next();
      s.kind = Stmt::Kind::forsec;
      s.var = in_.ident();
      s.body.push_back(statement());
      return s;
    }
    if (word == "if") {
      in_.next();
      s.kind = Stmt::Kind::when;
      in_.expect("(");
      s.a = expression();
      in_.expect(")");
      s.body.push_back(statement());
      return s;
    }
    if (word == "return") {
      in_.next();
      s.kind = Stmt::Kind::give;
      // A bare return, before a newline or a closing brace, leaves s.a null.
      if (in_.peek().kind != Tok::newline && !in_.at("}")) s.a = expression();
      end_statement();
      return s;
    }
    // Tested after the words of the language and before primary(), so a known section name opens a
    // section statement and never an assignment or a call.
    if (sections_.contains(word)) return on_section();
  }
  if (t.kind != Tok::ident && t.kind != Tok::objarg) {
    stop(t.line, "syntax error: " + shown(t) + " where a statement belongs");
  }
  ExprPtr e = primary();
  if (in_.at("=")) {
    in_.next();
    // A path such as a.b[2] is also of kind name, with its parts in steps; a number, a direct call
    // or a new expression is refused.
    if (e->kind != Expr::Kind::name && e->kind != Expr::Kind::objarg) {
      stop(s.line, "syntax error: an assignment to what cannot be assigned");
    }
    s.kind = Stmt::Kind::assign;
    s.target = std::move(e);
    s.a = expression();
  } else {
    // Only a call may stand alone: f(x) is of kind call, while obj.add(x) is a name whose last
    // step is the call. For "x + 1", primary() reads just x, which is refused here.
    const bool call = e->kind == Expr::Kind::call ||
                      (!e->steps.empty() && e->steps.back().kind == Step::Kind::call);
    if (!call) stop(s.line, "syntax error: '" + e->text + "' is no statement");
    s.kind = Stmt::Kind::expr;
    s.a = std::move(e);
  }
  end_statement();
  return s;
}

std::vector<Stmt> Parser::block() {
  in_.expect("{");
  std::vector<Stmt> body;
  while (true) {
    in_.skip_newlines();
    if (in_.at("}")) break;
    // Tested before statement(), which would otherwise report the end of the text as a misplaced
    // token.
    if (in_.peek().kind == Tok::end) stop(in_.line(), "syntax error: a block that never ends");
    body.push_back(statement());
  }
  in_.next();
  return body;
}

// A procedure's braces, with its local declarations first.
void Parser::body_of(Proc& proc) {
  in_.expect("{");
  while (true) {
    in_.skip_newlines();
    // Looked for before each statement directly inside the procedure's braces, but not in nested
    // blocks, which go through block(). Brackets are not read here, so the "[" of "local a[3]" is
    // left over and statement() stops at it.
    if (in_.at("local") || in_.at("localobj")) {
      const bool objects = in_.next().text == "localobj";
      for (auto& [name, count] : name_list(in_, false)) {
        (objects ? proc.localobjs : proc.locals).insert(name);
      }
      continue;
    }
    if (in_.at("}")) break;
    if (in_.peek().kind == Tok::end) stop(in_.line(), "syntax error: a procedure that never ends");
    proc.body.push_back(statement());
  }
  in_.next();
}

// Takes the newline but leaves a "}" or the end of the text unread, since block() and body_of()
// must see them to finish their own loops.
void Parser::end_statement() {
  const Token& t = in_.peek();
  if (t.kind == Tok::newline) {
    in_.next();
  } else if (t.kind != Tok::end && !in_.at("}")) {
    stop(t.line, "syntax error: " + shown(t) + " after a statement");
  }
}

// Comparisons bind loosest and do not chain: in "a < b < c" the second "<" is left unread, and the
// caller stops at it.
ExprPtr Parser::expression() {
  ExprPtr left = sum();
  for (const std::string_view op : {"<", ">", "<=", ">=", "==", "!="}) {
    if (!in_.at(op)) continue;
    in_.next();
    ExprPtr right = sum();
    return binary(std::move(left), std::string(op), std::move(right));
  }
  return left;
}

Stmt Parser::loop() {
  Stmt s;
  s.line = in_.next().line;
  s.kind = Stmt::Kind::loop;
  s.var = in_.ident();
  in_.expect("=");
  s.a = expression();
  in_.expect(",");
  s.b = expression();
  s.body.push_back(statement());
  return s;
}

SectionRef Parser::section_ref() {
  SectionRef r;
  r.line = in_.peek().line;
  r.name = in_.ident();
  if (in_.at("[")) {
    in_.next();
    // Without brackets index stays null, which tells "dend" from "dend[0]".
    r.index = expression();
    in_.expect("]");
  }
  return r;
}

Stmt Parser::on_section() {
  Stmt s;
  s.line = in_.peek().line;
  // The prefix is read once for both forms; what follows it decides between a connection and a
  // statement run on that section.
  s.section = section_ref();
  if (in_.at("connect")) {
    in_.next();
    s.kind = Stmt::Kind::connect;
    s.child = section_ref();
    // The child must already be a known section when the line is parsed. In "soma connect
    // dend[0](0), 1" the child is dend with index 0, a is the 0 in parentheses and b the 1 after
    // the comma.
    if (!sections_.contains(s.child.name))
      stop(s.line, "connect of '" + s.child.name + "', no section");
    in_.expect("(");
    s.a = expression();
    in_.expect(")");
    in_.expect(",");
    s.b = expression();
    end_statement();
    return s;
  }
  s.kind = Stmt::Kind::on_section;
  s.body.push_back(statement());
  return s;
}

ExprPtr Parser::binary(ExprPtr left, std::string op, ExprPtr right) {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Kind::binary;
  // The line is read from left before left is moved into args, which would leave it null. The
  // operands stay in order: args[0] is left, args[1] right.
  e->line = left->line;
  e->text = std::move(op);
  e->args.push_back(std::move(left));
  e->args.push_back(std::move(right));
  return e;
}

// Each new operand wraps the tree built so far, so operators group from the left: 8 - 3 - 2
// becomes (8 - 3) - 2 = 3, where recursion on the right would give 7.
ExprPtr Parser::sum() {
  ExprPtr e = product();
  while (in_.at("+") || in_.at("-")) {
    const std::string op(in_.next().text);
    ExprPtr right = product();
    e = binary(std::move(e), op, std::move(right));
  }
  return e;
}

// Groups from the left like sum(): 12 / 3 * 2 is (12 / 3) * 2 = 8, not 2.
ExprPtr Parser::product() {
  ExprPtr e = unary();
  while (in_.at("*") || in_.at("/")) {
    const std::string op(in_.next().text);
    ExprPtr right = unary();
    e = binary(std::move(e), op, std::move(right));
  }
  return e;
}

// The minus binds tighter than "*" and may repeat: -2 * 3 is (-2) * 3, and --3 is two nested
// negations.
ExprPtr Parser::unary() {
  if (in_.at("-")) {
    auto e = std::make_unique<Expr>();
    e->line = in_.next().line;
    e->kind = Expr::Kind::negate;
    e->args.push_back(unary());
    return e;
  }
  return primary();
}

std::vector<ExprPtr> Parser::arguments() {
  in_.expect("(");
  std::vector<ExprPtr> args;
  // "()" gives an empty list. After a comma another expression is required, so "f(1,)" stops in
  // primary().
  if (!in_.at(")")) {
    while (true) {
      args.push_back(expression());
      if (!in_.at(",")) break;
      in_.next();
    }
  }
  in_.expect(")");
  return args;
}

ExprPtr Parser::primary() {
  const Token t = in_.next();
  auto e = std::make_unique<Expr>();
  e->line = t.line;
  switch (t.kind) {
    case Tok::number:
      e->kind = Expr::Kind::number;
      e->number = t.number;
      return e;
    case Tok::string:
      e->kind = Expr::Kind::string;
      // Only the kind is recorded; the text of the string is not carried into the tree.
      return e;
    case Tok::arg:
    case Tok::objarg:
      e->kind = t.kind == Tok::arg ? Expr::Kind::arg : Expr::Kind::objarg;
      e->number = t.number;
      return e;
    case Tok::ident:
      break;
    default:
      if (t.text == "(") {
        // Parentheses leave no node of their own: the inner tree replaces e, and no steps are read
        // after the ")".
        e = expression();
        in_.expect(")");
        return e;
      }
      if (t.text == "&") {
        e->kind = Expr::Kind::pointer;
        e->text = in_.ident();
        e->args = arguments();
        if (e->args.size() != 1) stop(t.line, "a pointer to " + e->text + " needs one position");
        return e;
      }
      // stop() must not return, or an unexpected token would fall out of the switch and be handled
      // as a name.
      stop(t.line, "syntax error: " + shown(t) + " where a value belongs");
  }
  e->text = std::string(t.text);
  if (t.text == "new") {
    e->kind = Expr::Kind::make;
    e->text = in_.ident();
    // The parentheses are required even when there are no arguments, as arguments() expects the
    // "(".
    e->args = arguments();
    return e;
  }
  if (in_.at("(")) {
    e->kind = Expr::Kind::call;
    e->args = arguments();
    return e;
  }
  // Steps are kept in reading order: a.b[2].c(1) is the name a with a member step b, an index step
  // 2 and a call step c.
  e->kind = Expr::Kind::name;
  while (in_.at(".") || in_.at("[")) {
    Step step;
    if (in_.next().text == "[") {
      step.kind = Step::Kind::index;
      step.args.push_back(expression());
      in_.expect("]");
    } else {
      step.name = in_.ident();
      if (in_.at("(")) {
        step.kind = Step::Kind::call;
        step.args = arguments();
      }
    }
    e->steps.push_back(std::move(step));
  }
  return e;
}

}  // namespace model_check
