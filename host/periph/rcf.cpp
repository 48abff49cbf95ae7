/*
 * Turns routing-constraint text into signals with their destinations, and quotes names so that
 * they can be written in such text. The lexer hands out one token at a time; the recursive-descent
 * parser holds the current token and decides from it alone which rule applies. Each rule starts on
 * its own first token and leaves the parser on the token after its last. The first failure unwinds
 * all the rules, and only a text that parses completely adds to the accepted signals.
 */
#include "host/periph/rcf.h"

#include <cctype>
#include <cstring>

namespace {

// Ends a bare word. strchr also finds the terminating zero, so a zero character counts as a
// delimiter. The cast keeps isspace defined for characters with a negative value.
bool is_delimiter(char c) { return std::strchr("{};(),=\"", c) != nullptr || std::isspace(static_cast<unsigned char>(c)) != 0; }

struct TOKEN {
  enum KIND { END, WORD, PUNCT } kind = END;
  std::string text;
  bool quoted = false;
  int line = 1;
};

class LEXER {
 public:
  explicit LEXER(const std::string& text) : m_text(text) {}

  // False on an unterminated quote or a bad escape.
  bool next(TOKEN& token, std::string& error) {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])) != 0) {
      if (m_text[m_pos] == '\n') ++m_line;
      ++m_pos;
    }
    token = TOKEN();
    // A token carries the line it starts on, and this is set before any failure below, so an error
    // in a quoted name is reported on the line of its opening quote.
    token.line = m_line;
    if (m_pos >= m_text.size()) return true;
    const char c = m_text[m_pos];
    if (c == '"') {
      token.kind = TOKEN::WORD;
      token.quoted = true;
      for (++m_pos; m_pos < m_text.size(); ++m_pos) {
        const char q = m_text[m_pos];
        if (q == '"') {
          ++m_pos;
          return true;
        }
        // A raw line break ends the name as an error; a name holds one only as the escape \n.
        // Quoted names therefore never need to advance the line count.
        if (q == '\n') break;
        if (q == '\\') {
          if (++m_pos >= m_text.size()) break;
          const char e = m_text[m_pos];
          if (e == 'n') {
            token.text += '\n';
          } else if (e == '"' || e == '\\') {
            token.text += e;
          } else {
            error = "bad escape in a quoted name";
            return false;
          }
          continue;
        }
        token.text += q;
      }
      error = "unterminated quoted name";
      return false;
    }
    if (std::strchr("{};(),=", c) != nullptr) {
      token.kind = TOKEN::PUNCT;
      token.text = std::string(1, c);
      ++m_pos;
      return true;
    }
    // The word has at least one character, because white space, quotes and punctuation were all
    // handled above; without that the parser could loop on empty tokens.
    token.kind = TOKEN::WORD;
    while (m_pos < m_text.size() && !is_delimiter(m_text[m_pos])) token.text += m_text[m_pos++];
    return true;
  }

 private:
  const std::string& m_text;
  std::size_t m_pos = 0;
  int m_line = 1;
};

class PARSER {
 public:
  explicit PARSER(const std::string& text) : m_lexer(text) {}

  bool run(std::vector<RCF_SIGNAL>& signals) {
    if (!advance()) return false;
    while (m_token.kind != TOKEN::END) {
      if (is_word("section")) {
        if (!section()) return false;
      } else if (is_word("signal_name")) {
        RCF_SIGNAL signal;
        if (!signal_block(signal)) return false;
        signals.push_back(std::move(signal));
      } else {
        return fail("expected \"section\" or \"signal_name\"");
      }
    }
    return true;
  }
  const std::string& error() const { return m_error; }

 private:
  bool advance() {
    std::string error;
    if (!m_lexer.next(m_token, error)) return fail(error);
    return true;
  }
  // A quoted word is never a keyword, so an element called dest can be named by writing it in
  // quotes.
  bool is_word(const char* word) const { return m_token.kind == TOKEN::WORD && !m_token.quoted && m_token.text == word; }
  bool is_punct(char c) const { return m_token.kind == TOKEN::PUNCT && m_token.text[0] == c; }
  bool fail(const std::string& what) {
    if (m_error.empty()) m_error = "line " + std::to_string(m_token.line) + ": " + what;
    return false;
  }
  bool expect(char c) {
    if (!is_punct(c)) return fail(std::string("expected '") + c + "'");
    return advance();
  }
  bool name(std::string& out) {
    if (m_token.kind != TOKEN::WORD) return fail("expected a name");
    out = m_token.text;
    return advance();
  }

  // Checks the section's syntax and drops its content. At the end of the text name fails, which
  // ends the loop.
  bool section() {
    std::string ignored;
    if (!advance() || !name(ignored) || !expect('{')) return false;
    while (!is_punct('}')) {
      std::string key, value;
      if (!name(key) || !expect('=') || !name(value) || !expect(';')) return false;
    }
    return advance();
  }

  bool signal_block(RCF_SIGNAL& signal) {
    if (!advance() || !expect('=') || !name(signal.name) || !expect('{')) return false;
    // Collects the path and the branch flag until a dest statement closes the route. With "a; b;
    // dest = (x, d); dest = (y, q);" the first destination gets the path a, b and the second an
    // empty one.
    RCF_DESTINATION pending;
    while (!is_punct('}')) {
      if (is_word("branch_anywhere")) {
        pending.branch_anywhere = true;
        if (!advance() || !expect(';')) return false;
      } else if (is_word("zero_or_more")) {
        if (!advance() || !expect(',')) return false;
        if (!is_word("*")) return fail("expected '*'");
        if (!advance() || !expect(';')) return false;
      } else if (is_word("dest")) {
        if (!advance() || !expect('=') || !expect('(') || !name(pending.atom) || !expect(',') || !name(pending.port) || !expect(')') ||
            !expect(';')) {
          return false;
        }
        signal.destinations.push_back(std::move(pending));
        pending = RCF_DESTINATION();
      } else {
        std::string element;
        if (!name(element) || !expect(';')) return false;
        pending.path.push_back(element);
      }
      if (m_token.kind == TOKEN::END) return fail("unterminated signal block");
    }
    // Elements or a branch flag after the last dest belong to no destination, so they are rejected
    // rather than silently lost.
    if (!pending.path.empty() || pending.branch_anywhere) return fail("route without a destination");
    return advance();
  }

  LEXER m_lexer;
  TOKEN m_token;
  std::string m_error;
};

}  // namespace

bool RCF_INTERFACE_WRAPPER::parse_rcf_string(const std::string& text) {
  ++m_parse_count;
  m_error.clear();
  // Parsed into a local list, so that a failure halfway leaves m_signals as it was.
  std::vector<RCF_SIGNAL> signals;
  PARSER parser(text);
  if (!parser.run(signals)) {
    m_error = parser.error();
    return false;
  }
  for (RCF_SIGNAL& signal : signals) m_signals.push_back(std::move(signal));
  return true;
}

std::string rcf_quote_name(const std::string& name) {
  bool bare = !name.empty();
  // A backslash also forces quotes, though it does not end a bare word. An empty name becomes a
  // pair of quotes, since a bare word can't be empty; a=b becomes "a=b".
  for (char c : name) bare = bare && !is_delimiter(c) && c != '\\';
  if (bare) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}
