/*
 * Words a token for the syntax error messages, naming the two kinds that have no visible text.
 */
#include "model_check/kalven_lexer.h"

#include <string>

namespace model_check {

std::string shown(const Token& t) {
  switch (t.kind) {
    case Tok::end:
      return "the end of the file";
    case Tok::newline:
      return "the end of the line";
    default:
      return std::string("'").append(t.text).append("'");
  }
}

}  // namespace model_check
