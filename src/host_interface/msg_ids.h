// Numbers of the localized texts in the language files (lang/*.lng), in file order.
#pragma once

#include <string>

namespace velqo {

enum MsgId : int {
  MFormTitle = 0,
  MPagerIdLabel = 1,
  MSnppServerLabel = 2,
  MPortLabel = 3,
  MHoldLabel = 4,
  MRepeatsLabel = 5,
  MCoverageLabel = 6,
  MSubjectLabel = 7,
  MTimeoutLabel = 8,
  MCutLabel = 9,
  MPreambleLabel = 10,
  MSignLabel = 11,
  MPasswordLabel = 12,
  MCallerIdLabel = 13,
  MSendButton = 14,
  MCancelButton = 15,
  MMessageBox = 16,
  MOptionsBox = 17,
  MDialUpCheck = 18,
  MReverseCheck = 19,
  MStatusTitle = 20,
  MServerReplyLine = 21,
  MErrorTitle = 22,
  MErrNoRasEntry = 23,
  MOkButton = 24,
  MErrNoSnppServer = 25,
  MErrNoPagerId = 26,
  MErrNoMessage = 27,
  MErrNoPing = 28,
  MPingCheck = 29,
  MErrNoReply = 30,
  MErrConnect = 31,
  MErrAborted = 32,
  MMenuSnpp = 33,
  MMenuSmtp = 34,
  MSmtpServerLabel = 35,
  MCodePageBox = 36,
  MCodePage1251 = 37,
  MCodePageKoi8 = 38,
  MCodePageNone = 39,
  MCodePageIso = 40,
  MModeBox = 41,
  MMode1 = 42,
  MMode2 = 43,
  MMode3 = 44,
  MErrNoSmtpServer = 45,
  MGatewayLabel = 46,
  MSenderLabel = 47,
  MErrNoGateway = 48,
  MErrNoSender = 49,
  MSmtpPingCheck = 50,
  MErrGatewayAt = 51,
  MStatusBottom = 52,
  MConfigTitle = 53,
  MRasEntryLabel = 54,
  MDialingLine = 55,
  MRasLoginLabel = 56,
  MRasPassLabel = 57,
  MErrDialUp = 58,
  MErrNoEntry = 59,
  MErrComPort = 60,
  MMenuDtmf = 61,
  MPhoneLabel = 62,
  MDialModeBox = 63,
  MPulseDial = 64,
  MToneDial = 65,
  MInitLabel = 66,
  MErrNoPhone = 67,
  MErrNoComPort = 68,
  MMenuLog = 69,
  // Texts added for reports that the original numbering has no room for.
  MErrNotANumber = 70,       // a DTMF field that must hold a number does not
  MErrRasTooLong = 71,       // dial-up user name or password longer than the dial service takes
  MErrSaveFailed = 72,       // the settings could not be stored
  MErrBadCut = 73,           // part length is not a positive whole number
  MErrPingSetup = 74,        // the ping could not be set up on this machine
  MErrRasPassUnreadable = 75,  // the stored dial-up password cannot be turned back
  MErrKeyRefused = 76,         // the user's protection key is refused as unsafe
  // The results of a send and the outbox of what was not delivered.
  MMenuOutbox = 77,               // main menu item 4: the outbox
  MReportTitle = 78,              // title of the box of pages not delivered
  MReportHeader = 79,             // its first line, before "not delivered/all"
  MOutcomeRefusedTemporary = 80,  // what became of a page: refused with a 4xx code
  MOutcomeRefusedPermanent = 81,  // refused with a 5xx code
  MOutcomeNotSent = 82,           // never went out whole
  MOutcomeUnknown = 83,           // went out, no clear answer came
  MFateQueued = 84,               // the page waits in the outbox
  MFateDropped = 85,              // the page is not kept (refused for good, or no number to dial)
  MFateNotKept = 86,              // the outbox could not keep it
  MFateGivenUp = 87,              // its hours of tries are over
  MReportMore = 88,               // the box's last line when it cannot list every page, before their number
  MOutboxTitle = 89,              // title of the outbox menu
  MOutboxSendAll = 90,            // the outbox menu's first item
  MOutboxEmpty = 91,              // box: nothing waits
  MOutboxAsk = 92,                // box of one chosen page
  MOutboxSendButton = 93,         // its buttons
  MOutboxRemoveButton = 94,
  MErrOutboxBusy = 95,            // error: another run holds the outbox's lock
  MErrOutboxDamaged = 96,         // error: an entry that cannot be read, kept as it is
  MErrOutboxNewer = 97,           // error: an entry of a newer format, kept as it is
  MErrOutboxFolder = 98,          // error: the outbox folder cannot be opened or made
  MErrOutboxArgs = 99,            // error: the outbox verb was given words it does not know
  MOutboxTries = 100,             // in an outbox line, before the number of tries
  MOutboxMayHaveArrived = 101,    // in an outbox line: a page whose outcome is unknown
  MOutboxGone = 102,              // error: the chosen page was sent or removed meanwhile
  MErrOutboxUnwritable = 103,     // error: an entry could not be written or removed
  // The line under an error box's text that says what or where.
  MDetailServer = 104,  // before the server's name
  MDetailPort = 105,    // between the server's name and its port
  MDetailField = 106,   // before the field's label
  MDetailDevice = 107,  // before the device of the COM port
  MDetailDialUp = 108,  // how to send without dial-up, or set it up: followed by the command that does
  MDetailDialUpConfiguration = 109,  // the same where the host's own menu opens the configuration
  // The one-line command: the stored SNPP password, the errors and the usage.
  MSnppPassLabel = 110,        // label of the stored SNPP pager password in the configuration
  MErrSnppPassUnreadable = 111, // the stored SNPP pager password cannot be turned back
  MCmdUnclosedQuote = 112,     // one-line command: a quote is not closed
  MCmdUnknownOption = 113,     // before the option that is not known
  MCmdNoValue = 114,           // before the option that lacks its value
  MCmdValueGiven = 115,        // before the switch given a value
  MCmdNotANumber = 116,        // before the option whose value is no whole number
  MCmdNotAChoice = 117,        // before the option whose value is none of its words
  MCmdTwice = 118,             // before the option given twice, or against an earlier one
  MCmdTooLong = 119,           // before the option whose text is longer than a field holds
  MCmdTheMessage = 120,        // stands for the message in that error
  MCmdUnknownRoute = 121,      // before the verb that names no route
  MUsageTitle = 122,           // title of the usage box asked for with --help
  MUsageSynopsis = 123,        // what follows pager:VERB in the usage
  MUsageRouteHelp = 124,       // after pager:VERB --help in the usage of every route
  MUsageLastUsed = 125,        // usage note: what * marks
  MUsageFresh = 126,           // usage note: options not given
  MUsageFreshSnpp = 127,       // SNPP usage note: options not given, and where the passwords come from
  MOptTo = 128,                // --to
  MOptSnppServer = 129,        // --server of SNPP
  MOptSmtpServer = 130,        // --server of SMTP
  MOptSnppPort = 131,          // --port of SNPP
  MOptSmtpPort = 132,          // --port of SMTP
  MOptTimeout = 133,           // --timeout
  MOptCut = 134,               // --cut
  MOptLastFirst = 135,         // --last-first
  MOptRepeats = 136,           // --repeats
  MOptHold = 137,              // --hold
  MOptCoverage = 138,          // --coverage
  MOptSubject = 139,           // --subject
  MOptCallerId = 140,          // --caller-id
  MOptPreamble = 141,          // --preamble
  MOptSign = 142,              // --sign
  MOptCodePage = 143,          // --code-page
  MOptDialUp = 144,            // --dial-up
  MOptPing = 145,              // --ping
  MOptGateway = 146,           // --gateway
  MOptFrom = 147,              // --from
  MOptMode = 148,              // --mode
  MOptCom = 149,               // --com
  MOptPhone = 150,             // --phone
  MOptPulse = 151,             // --pulse
  MOptTone = 152,              // --tone
  MOptInit = 153,              // --init
  MOptHelp = 154,              // --help
  // The login to an SNPP server that asks for one.
  MLoginLabel = 155,              // label of the SNPP form's login name ("snpp_login_history")
  MLoginPasswordLabel = 156,      // label of its masked login password (no history)
  MErrLoginBlank = 157,           // error: the login name holds a blank
  MErrLoginPassUnreadable = 158,  // the stored SNPP login password cannot be turned back
  MConfigLoginPassLabel = 159,    // label of the stored SNPP login password in the configuration
  MOptLogin = 160,                // --login of SNPP
  // The TAP route: alphanumeric pages by modem to a paging terminal.
  MMenuTap = 161,                 // main menu item 5: the TAP form
  MSpeedLabel = 162,              // label of the line speed field
  MFramingLabel = 163,            // label of the framing field (7E1, 8N1 ...)
  MTapPassLabel = 164,            // label of the stored TAP password in the configuration
  MErrBadLine = 165,              // error: the speed or framing is not one a line takes
  MErrBadTapPassword = 166,       // error: the TAP password is not one a terminal takes
  MErrTapLineRefused = 167,       // error: the COM port takes no such speed or framing
  MErrTapPortFailed = 168,        // error: the COM port failed during the call
  MErrTapModemSilent = 169,       // error: the modem did not answer a command or the dial
  MErrTapModemError = 170,        // error: the modem answered ERROR
  MErrTapNoDialtone = 171,        // error: the modem's NO DIALTONE
  MErrTapBusy = 172,              // error: the modem's BUSY
  MErrTapNoAnswer = 173,          // error: the modem's NO ANSWER
  MErrTapNoCarrier = 174,         // error: the modem's NO CARRIER to the dial
  MErrTapNoPrompt = 175,          // error: the terminal never said ID=
  MErrTapLogonRefused = 176,      // error: the terminal refused every logon try
  MErrTapTerminalSilent = 177,    // error: the terminal did not answer in time
  MErrTapTerminalEnded = 178,     // error: the terminal ended the call (ESC EOT)
  MErrTapHungUp = 179,            // error: the carrier was lost during the call
  MErrTapPassUnreadable = 180,    // error: the stored TAP password cannot be turned back
  // The WCTP route: pages over HTTP(S) to a paging carrier.
  MMenuWctp = 181,                // main menu item 6: the WCTP form
  MWctpUrlLabel = 182,            // labels of the WCTP form
  MWctpSenderLabel = 183,
  MWctpCodeLabel = 184,
  MWctpCaLabel = 185,
  MWctpConnectLabel = 186,
  MWctpAnswerLabel = 187,
  MWctpDoctypeCheck = 188,
  MWctpProtocolBox = 189,         // the box of the operation and the DTD version
  MWctpSubmitRequest = 190,
  MWctpClientMessage = 191,
  MWctpVersion1r1 = 192,
  MWctpVersion1r2 = 193,
  MWctpVersion1r3 = 194,
  MErrNoWctpUrl = 195,            // error: no carrier URL
  MErrNoWctpSender = 196,         // error: no sender id
  MErrWctpBadUrl = 197,           // error: the URL is neither https:// nor http://
  MErrWctpCertificate = 198,      // error: the carrier's certificate does not check out
  MErrWctpUnusable = 199,         // error: the URL or the certificates file cannot be used
  MWctpPlainHttp = 200,           // status box line: the page goes unencrypted
  MErrWctpCodeUnreadable = 201,   // error: the stored security code cannot be turned back
  MConfigWctpCode = 202,          // configuration dialog: label of the WCTP security code
  // The WCTP send in one line.
  MOptWctpUrl = 203,              // --url
  MOptWctpFrom = 204,             // --from of WCTP
  MOptCaFile = 205,               // --ca-file
  MOptConnectTimeout = 206,       // --connect-timeout
  MOptAnswerTimeout = 207,        // --answer-timeout
  MOptTransient = 208,            // --transient
  MOptDtd = 209,                  // --dtd
  MOptDoctype = 210,              // --doctype
  MUsageFreshWctp = 211,          // WCTP usage note: options not given, and where the security code comes from
  // The TAP send in one line.
  MOptSpeed = 212,                // --speed of TAP
  MOptFraming = 213,              // --framing of TAP
  MOptTapTimeout = 214,           // --timeout of TAP: the pause after each status box
  MUsageFreshTap = 215,           // TAP usage note: options not given, and where the password comes from
  // Runs that nobody watches, and values refused as bad input.
  MOptWait = 216,                 // --wait of SNPP and SMTP: the reply wait
  MOptQueue = 217,                // --queue of SNPP: the server is asked to queue the page
  MCmdOutOfRange = 218,           // before the option whose number is out of its range
  MCmdNoPagerId = 219,            // before the ids option that holds only blanks and commas
  MCmdUnreadableFile = 220,       // before the option that names a file that cannot be read
  MErrBadPort = 221,              // a form's check: the port is not from 1 to 65535
  MErrUnresolved = 222,           // the server's name does not resolve
  // The outbox keeping pages in flight.
  MErrOutboxUnsendable = 223,     // error: an entry that can never be sent as it is, kept as it is
  MFateAsBefore = 224,            // its result could not be written: it waits as before the try
  MFateInFlight = 225,            // its result could not be written: kept as being sent, taken as unknown
  MFateNotRemoved = 226,          // delivered or refused for good, but its entry (named after it) stays
  MRunEnded = 227,                // why: the run that sent it ended before it knew
  MRunEndedAfter = 228,           // the same, after a step named after it
  MOutboxBeingSent = 229,         // in an outbox line: a page another run is sending now
  // Replies read whole, and WCTP's security code kept off plain HTTP.
  MErrReplyTooLong = 230,         // error: a reply past its limits of lines or bytes
  MErrUnasked = 231,              // error: the server sent what no command asked for
  MWctpCodeUnencrypted = 232,     // box: the security code would travel unencrypted (Cancel, Send)
  MErrWctpCredentials = 233,      // error: the URL holds a user name or password
  MOptPlainHttp = 234,            // --plain-http
  MErrStopped = 235,              // error: a signal stopped the send, as Esc does
  // A TAP logon refused: the way to the password, as for dial-up.
  MDetailTapPassword = 236,               // followed by the command that sets it
  MDetailTapPasswordConfiguration = 237,  // the same where the host's own menu opens the configuration
  // A connection the server ended, told apart from a silence.
  MErrClosedByServer = 238,       // error: the server closed the connection
  MErrResetByServer = 239,        // error: the server reset the connection
  // The send log made over into UTF-8, once.
  MLogTitle = 240,                // title of the box that says so
  MLogConverted = 241,            // its text, above the log's path
  // The SMTP route's mail server in the configuration dialog, its one-line options and its checks.
  MConfigSmtpTls = 242,           // label of the TLS radio group
  MConfigTlsOffered = 243,        // the four buttons, in the order of SmtpTls
  MConfigTlsRequired = 244,
  MConfigTlsImplicit = 245,
  MConfigTlsNever = 246,
  MConfigSmtpLogin = 247,         // label of the SMTP login name
  MConfigSmtpPass = 248,          // label of the SMTP password
  MConfigSmtpCaFile = 249,        // label of the SMTP trusted certificates file
  MErrSmtpPassUnreadable = 250,   // error: the stored SMTP password cannot be turned back
  MOptTls = 251,                  // --tls of SMTP
  MOptSmtpLogin = 252,            // --login of SMTP
  MUsageFreshSmtp = 253,          // SMTP usage note: options not given, and where TLS and the login come from
  MErrSmtpLoginBad = 254,         // a form's check: the login name holds a blank or a line break
  // TLS and the login of a conversation.
  MWarningTitle = 255,            // title of a warning that stops nothing
  MErrTlsFailed = 256,            // error: no TLS session (none offered where it must be, or the handshake failed)
  MErrTlsUnusable = 257,          // error: the trusted certificates file cannot be used
  MErrServerCertificate = 258,    // error: the server's certificate does not check out, nothing more goes
  MWarnServerCertificate = 259,   // warning: the same, the mail goes on inside TLS
  MErrLoginInClear = 260,         // error: the login would go in clear
  MErrLoginUntrusted = 261,       // error: no login to a server whose certificate does not check out
  MErrLoginNoMechanism = 262,     // error: the server offers no login the plugin speaks
  MErrLoginRefused = 263,         // error: the server refused the login
  MErrLoginWithheld = 264,        // report: the login was not sent (and why)
};

inline constexpr int kMsgCount = 265;

// The text of a number, fetched from the host at the moment of use. The
// number is masked with 0x7F, as the host's first plugins did: only 0 to 127
// can be reached this way.
const char* GetMsg(int id);
// The same for texts numbered 128 and above: the number goes to the host
// whole.
const char* GetText(int id);
// The text of any number: GetMsg below 128, GetText from 128 on.
const char* LocalText(int id);

}  // namespace velqo
