// Questions and messages to the user. The core asks through this interface; the window
// shows a message box, the command line asks on the terminal or takes the answer given.
#pragma once

#include <string_view>

namespace orvanex {

class UserPrompt {
  public:
    virtual ~UserPrompt() = default;
    // A Yes/No question with a question icon; true for Yes.
    virtual bool ask(std::string_view title, std::string_view text) = 0;
    // A refusal or failure with an error icon.
    virtual void error(std::string_view title, std::string_view text) = 0;
};

// Answers every question with the same answer and keeps quiet: for scripts and tests.
class FixedAnswerPrompt final : public UserPrompt {
  public:
    explicit FixedAnswerPrompt(bool answer) : answer_(answer) {}
    bool ask(std::string_view, std::string_view) override { return answer_; }
    void error(std::string_view, std::string_view) override {}

  private:
    bool answer_;
};

}  // namespace orvanex
