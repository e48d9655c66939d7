#include "check/evidence.h"

#include <stdexcept>

namespace {

// Wine's conformance tests (paths in Wine's source tree) run on real Windows
// in Wine's test bot: an ok() there that passes is evidence of what Windows
// does.
const std::vector<Evidence> kEvidence = {
    {Fact::kNoTextReadForLength, "no extra text read",
     "a WM_GETTEXTLENGTH sent to another process reaches it alone, and its "
     "answer reaches the sender as given",
     "Wine's own text read after each length query, and the length of what "
     "it read handed on",
     "dlls/win32u/message.c, the get-text path of send_message (Wine's own "
     "ANSI conversion); dlls/user32/tests/msg.c, the WM_GETTEXT rows marked "
     "optional",
     ""},
    {Fact::kAnswerCrossesBitness, "answers across bitness",
     "a 32-bit window's answer reaches a 64-bit sender sign-extended, a "
     "64-bit window's reaches a 32-bit sender cut to 32 bits",
     "",
     "The Old New Thing, 29 June 2011, on how an LRESULT crosses between 32- "
     "and 64-bit processes",
     ""},
    {Fact::kAnswerWhole64Bit, "whole 64-bit answers",
     "a 64-bit window's answer reaches a 64-bit sender with all 64 bits", "",
     "none found: no Wine test or Microsoft page says so either way", ""},
    {Fact::kChildOrder, "child order",
     "EnumChildWindows lists children in creation order, a frame's own "
     "right after it",
     "", "dlls/user32/tests/win.c, the EnumChildWindows tests", ""},
    {Fact::kWindowTextSendsNothing, "no caption reads",
     "GetWindowTextA on another process's window sends it no message", "",
     "dlls/user32/tests/win.c, test_gettext; Microsoft's GetWindowText "
     "remarks",
     ""},
    {Fact::kClickOnInactiveForm, "clicks on inactive forms",
     "BM_CLICK clicks a button whose form is not the active window, on a "
     "desktop of the check's own",
     "",
     "dlls/user32/tests/msg.c, the button sequences (with an active dialog "
     "only); Microsoft's BM_CLICK page warns that a click on an inactive "
     "dialog may be lost",
     ""},
    {Fact::kRaisedToTop, "raised order",
     "windows raised with SetWindowPos(HWND_TOP) on a desktop without a "
     "foreground window are listed last raised first",
     "", "none found for a desktop without a foreground window", ""},
    {Fact::kNotRespondingAfter5s, "not responding after 5 s",
     "a thread that has taken no message for 5 s counts as not responding; "
     "the check waits 10 s",
     "",
     "Microsoft's IsHungAppWindow page, which calls the 5 s subject to "
     "change",
     ""},
    {Fact::kPipeNobodyReads, "pipe nobody reads",
     "a write to a pipe whose read end is closed fails with ERROR_NO_DATA", "",
     "dlls/kernel32/tests/pipe.c", ""},
    {Fact::kNoPartialPipeWrite, "no partial pipe writes",
     "a write to a full non-blocking pipe writes nothing rather than part of "
     "it",
     "", "dlls/kernel32/tests/pipe.c", ""},
};

}  // namespace

const std::vector<Evidence>& AllEvidence() { return kEvidence; }

const Evidence& EvidenceOf(Fact fact) {
  for (const Evidence& evidence : kEvidence) {
    if (evidence.fact == fact) return evidence;
  }
  throw std::out_of_range("no evidence for a fact of the check's");
}

std::string CaseNote(const Case& test_case, const Setting& setting) {
  std::string names;
  for (Fact fact : FactsOf(test_case)) {
    const Evidence& evidence = EvidenceOf(fact);
    std::string name = setting.under_wine ? evidence.wine : evidence.name;
    bool noted =
        setting.under_wine ? !name.empty() : *evidence.seen_on_windows == '\0';
    if (noted) names += (names.empty() ? "" : "; ") + name;
  }
  if (names.empty() ||
      (setting.under_wine && !DiffersUnderWine(test_case, setting))) {
    return "";
  }
  return std::string(setting.under_wine ? "[under Wine: "
                                        : "[not yet seen on Windows: ") +
         names + "]";
}
