// The host router's constraint interface: parses routing-constraint text (RCF) and keeps the
// constraints it accepted for the router.
//
// Syntax: blocks `section NAME { KEY = VALUE ; ... }` and `signal_name = NAME { STATEMENT ... }`
// with the statements `branch_anywhere ;`, `zero_or_more , * ;`, `NAME ;` (a routing element the
// route passes) and `dest = ( NAME , NAME ) ;` (the destination atom and its port). A NAME is a
// bare word (no white space and none of `{ } ; ( ) , = "`) or a double-quoted text in which `\"`,
// `\\` and `\n` stand for a quote, a backslash and a line break.
#pragma once

#include <string>
#include <vector>

struct RCF_DESTINATION {
  std::vector<std::string> path;  // the routing elements named before the destination, in order
  bool branch_anywhere = false;   // the route may branch from the signal's earlier routes
  std::string atom;
  std::string port;
};

struct RCF_SIGNAL {
  std::string name;
  std::vector<RCF_DESTINATION> destinations;
};

class RCF_INTERFACE_WRAPPER {
 public:
  virtual ~RCF_INTERFACE_WRAPPER() = default;
  // Parses the text; on success its signals join those accepted before. On failure nothing of the
  // text is kept and `last_error` says where and why.
  virtual bool parse_rcf_string(const std::string& text);
  const std::vector<RCF_SIGNAL>& get_signals() const { return m_signals; }
  const std::string& last_error() const { return m_error; }
  // How many texts were handed to the parser.
  int parse_count() const { return m_parse_count; }

 private:
  std::vector<RCF_SIGNAL> m_signals;
  std::string m_error;
  int m_parse_count = 0;
};

// NAME as the syntax writes it: unchanged when it is a bare word, else quoted.
std::string rcf_quote_name(const std::string& name);
