// What the command interpreter stand-in reads: the text after "/c", split
// the way cmd.exe splits it. Words are separated by blanks; "double quotes"
// group (and are dropped); ">" and ">>" (alone or stuck to the next word)
// send the output to a file. Nothing else of cmd.exe's language exists here
// (no "&", "|", "<", "^", %variables%): a text holding one of those is
// refused whole, never run in part.
#pragma once
#include <string>
#include <vector>

namespace cmdshell {

struct CommandText {
  std::vector<std::string> words;  // the command and its arguments
  std::string outputFile;          // "" when the output is not redirected
  bool append = false;             // ">>"
};

// False with the reason when the text is empty or uses what is not supported.
bool ParseCommandText(const std::string& text, CommandText* command, std::string* error);

// The command text of the arguments after "/c": a single argument is the
// whole command, quoted as the system writes it ("/c "del <path>""); several
// are joined with blanks, an argument with a blank in it quoted again.
std::string JoinArguments(const std::vector<std::string>& arguments);

}  // namespace cmdshell
