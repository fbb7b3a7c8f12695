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
};

inline constexpr int kMsgCount = 77;

// The text of a number, fetched from the host at the moment of use.
const char* GetMsg(int id);

}  // namespace velqo
