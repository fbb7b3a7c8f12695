// What one opening of the plugin did, as text for a host that asks (the
// terminal host reads it to decide its exit status and to print the outbox).
//
//     velqo-run-report 1
//     page<TAB>ROUTE<TAB>PAGER<TAB>PART<TAB>OUTCOME<TAB>CAUSE<TAB>COMMAND<TAB>WORDS<TAB>FATE<TAB>TEXT
//     list<TAB>LINE
//     usage<TAB>LINE
//     stopped<TAB>HOW
//     end
//
// One "page" line per page the opening sent, in order; one "list" line per
// line of an outbox listing; one "usage" line per line of the usage text that
// a one-line command was asked for ("snpp --help"), for the standard output.
// A "stopped" line comes when a one-line send sent nothing: HOW is refused
// (an option or a value of the form was refused) or not-sent (it stopped
// before its first page); or when a run of the outbox could not do its work
// at all: file-error. Every line ends with LF. OUTCOME is accepted,
// sent, refused-temporary, refused-permanent, not-sent or unknown; CAUSE is
// none, server, unclear, no-connection, unresolved, no-reply, not-written, esc,
// port-not-opened, port-write-failed, not-a-number, dial-up-failed,
// outbox-unwritable, certificate, unusable-address or run-ended; FATE is
// none, queued, dropped, not-kept, given-up, as-before (its result could not
// be written: it waits as before the try), in-flight (its result could not be
// written: it is kept as being sent) or not-removed (delivered or refused for
// good, but its entry, named after the fate as "not-removed:FILE", could not
// be removed); TEXT is the outcome and why in the words of the log's result
// line ("refused for now (PAGE: 450 Busy)"), the server's words whole. In
// the texts (the route's verb, the pager id, the part, the command, the
// server's words, the listing's line; bytes of code page 866) every byte
// outside printable ASCII, and the backslash, is written \xNN, so no text
// holds a tab or a line end.
#pragma once

#include <string>

#include "results/send_results.h"

namespace velqo {

std::string RunReportText(const RunOutput& output);

std::string FateWord(Fate fate);

}  // namespace velqo
