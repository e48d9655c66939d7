// What the check's expectations rest on where Windows may differ from Wine,
// with where each is recorded and whether a run of the check on Windows has
// shown it yet. After a run on Windows, only the table in evidence.cc
// changes.
#ifndef QUENDERFALL_CHECK_EVIDENCE_H_
#define QUENDERFALL_CHECK_EVIDENCE_H_

#include <string>
#include <vector>

#include "check/cases.h"

struct Evidence {
  Fact fact;
  const char* name;     // as the check prints it
  const char* windows;  // what the check expects Windows to do
  const char* wine;     // what Wine does instead; empty when the same
  const char* source;   // where Windows is recorded doing it
  // The first run of the check on Windows that showed it (date, Windows
  // version, note); empty until then.
  const char* seen_on_windows;
};

const std::vector<Evidence>& AllEvidence();
// Fails (std::out_of_range) for a fact without evidence.
const Evidence& EvidenceOf(Fact fact);

// The note after a case's name: under Wine, what Wine does differently that
// the case expects; on Windows, what the case expects that no run on Windows
// has shown yet. Empty when there is nothing to say.
std::string CaseNote(const Case& test_case, const Setting& setting);

#endif  // QUENDERFALL_CHECK_EVIDENCE_H_
