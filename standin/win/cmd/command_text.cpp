/*
 * Turns the text after "/c" into a CommandText in one left-to-right scan: blanks end words, a
 * quote toggles grouping and is dropped, and ">" or ">>" marks the next word as the output file.
 * main calls JoinArguments first to rebuild that text from the process's arguments, then
 * ParseCommandText.
 */
#include "command_text.h"

namespace cmdshell {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ParseCommandText(const std::string& text, CommandText* command, std::string* error) {
  *command = CommandText{};
  std::vector<std::string> words;
  // `redirect` means the next word becomes the output file; `redirectSeen` remembers that a ">"
  // already came, so a second one is refused.
  bool redirect = false, redirectSeen = false;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    if (text[i] == '>') {
      if (redirectSeen) {
        *error = "the output can be redirected once";
        return false;
      }
      redirect = redirectSeen = true;
      // For "a>>b" this gives the word "a", then append set and i moved past both characters, then
      // "b" as the file.
      command->append = i + 1 < text.size() && text[i + 1] == '>';
      i += command->append ? 2 : 1;
      continue;
    }
    std::string word;
    bool quoted = false;
    // Outside quotes a blank or ">" ends the word, so ">" stuck to a word on either side still
    // splits; inside quotes both are kept.
    while (i < text.size() && (quoted || (!IsBlank(text[i]) && text[i] != '>'))) {
      char c = text[i++];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && (c == '&' || c == '|' || c == '<' || c == '^' || c == '%')) {
        *error = std::string("'") + c + "' is not supported";
        return false;
      }
      word += c;
    }
    if (quoted) {
      *error = "a quote is not closed";
      return false;
    }
    if (redirect) {
      command->outputFile = word;
      redirect = false;
    } else {
      words.push_back(word);
    }
  }
  // Catches a trailing ">" and also '> ""', whose empty quoted word would leave outputFile empty.
  if (redirect || (redirectSeen && command->outputFile.empty())) {
    *error = "the output file is missing";
    return false;
  }
  if (words.empty()) {
    *error = "no command";
    return false;
  }
  command->words = std::move(words);
  return true;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  // One argument was the whole quoted command ("/c "del x""), which cmd.exe
  // takes without its outer quotes.
  if (arguments.size() == 1) return arguments[0];
  std::string text;
  for (const auto& a : arguments) {
    if (!text.empty()) text += ' ';
    bool blank = a.find_first_of(" \t") != std::string::npos;
    text += blank ? "\"" + a + "\"" : a;
  }
  return text;
}

}  // namespace cmdshell
