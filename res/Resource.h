#pragma once

// Numbers of the program's resources, controls and commands.

constexpr int IDD_ABOUTBOX = 100;
constexpr unsigned IDS_ABOUTBOX = 101;
constexpr int IDD_AMBRIK_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;

constexpr int IDC_NAME = 1000;
constexpr int IDC_CONTENT = 1001;
constexpr int IDC_GO = 1002;
constexpr int IDC_SIZE = 1003;
constexpr int IDC_FILENAME = 1004;
constexpr int IDC_SHOW_CONTENT = 1005;
constexpr int IDC_LOCATION = 1006;

constexpr unsigned IDM_ABOUTBOX = 0x0010;

// The program's messages and labels, in the string table (res/Strings.cpp).
constexpr unsigned IDS_NOT_FOUND = 200;
constexpr unsigned IDS_NOT_ON_THE_WEB = 201;
constexpr unsigned IDS_CANNOT_FETCH = 202;
constexpr unsigned IDS_LOCAL = 203;
constexpr unsigned IDS_REMOTE = 204;
constexpr unsigned IDS_UNKNOWN = 205;
constexpr unsigned IDS_TOO_BIG = 206;
constexpr unsigned IDS_OPENING = 207;
constexpr unsigned IDS_READING = 208;
constexpr unsigned IDS_BYTES = 209;
constexpr unsigned IDS_BYTES_OF = 210;
constexpr unsigned IDS_CANCEL = 211;
constexpr unsigned IDS_CONTENT_NAME = 212;
constexpr unsigned IDS_WORD_WRAP = 230;
// The content box's notices: a followed file changed after edits, a copy whose source went,
// a long go to line.
constexpr unsigned IDS_FILE_CHANGED = 231;
constexpr unsigned IDS_COPY_GONE = 232;
constexpr unsigned IDS_SEEKING_LINE = 233;

// Why a read stopped part-way: the message, then each cause it may give.
constexpr unsigned IDS_READ_STOPPED = 240;
constexpr unsigned IDS_CAUSE_CONNECTION_CUT = 241;
constexpr unsigned IDS_CAUSE_NO_ANSWER = 242;
constexpr unsigned IDS_CAUSE_UNREACHABLE = 243;
constexpr unsigned IDS_CAUSE_SECURE_CHANNEL = 244;
constexpr unsigned IDS_CAUSE_TOO_MUCH_AT_ONCE = 245;
constexpr unsigned IDS_CAUSE_UNASKED_ENCODING = 246;
constexpr unsigned IDS_CAUSE_FILE_UNREADABLE = 247;
constexpr unsigned IDS_CAUSE_OTHER = 248;

// Why a packed text, or a web body in a content coding, stops early (as causes of
// IDS_READ_STOPPED), and what is said of one shown whole or raw.
constexpr unsigned IDS_CAUSE_ARCHIVE_DAMAGED = 250;
constexpr unsigned IDS_CAUSE_ARCHIVE_CUT = 251;
constexpr unsigned IDS_CAUSE_ARCHIVE_MEMORY = 252;
constexpr unsigned IDS_CAUSE_CODING_BROKEN = 253;
constexpr unsigned IDS_ARCHIVE_TRAILING = 254;
constexpr unsigned IDS_FALSE_CODING = 255;
constexpr unsigned IDS_UNREAD_CODING = 256;
// Memory ran out in the middle of something a person asked for, which was left undone.
constexpr unsigned IDS_OUT_OF_MEMORY = 249;
// Anything else that stopped something a person asked for half-way.
constexpr unsigned IDS_ACTION_FAILED = 257;
constexpr unsigned IDS_THOUSANDS_SEPARATOR = 220;

// Find and go to line in the content box.
constexpr unsigned IDS_FIND_FIELD = 300;
constexpr unsigned IDS_FIND_NEXT = 301;
constexpr unsigned IDS_FIND_PREVIOUS = 302;
constexpr unsigned IDS_FIND_MATCH_CASE = 303;
constexpr unsigned IDS_FIND_REGEX = 304;
constexpr unsigned IDS_FIND_CLOSE = 305;
constexpr unsigned IDS_FIND_ENTRY = 306;
constexpr unsigned IDS_GO_TO_LINE_ENTRY = 307;
constexpr unsigned IDS_FIND_NOT_FOUND = 308;
constexpr unsigned IDS_FIND_WRAPPED_FORWARD = 309;
constexpr unsigned IDS_FIND_WRAPPED_BACKWARD = 310;
constexpr unsigned IDS_FIND_SEARCHING = 311;
constexpr unsigned IDS_FIND_REFUSED = 312;
constexpr unsigned IDS_FIND_POSITION = 313;
constexpr unsigned IDS_GO_TO_LINE_TITLE = 314;
constexpr unsigned IDS_GO_TO_LINE_LABEL = 315;
constexpr unsigned IDS_GO_TO_LINE_RANGE = 316;
constexpr unsigned IDS_TOP_LINE = 317;

// The content box's encoding submenu, its entries in the order of text_decoder::kEncodings.
constexpr unsigned IDS_ENCODING_MENU = 400;
constexpr unsigned IDS_ENCODING_AUTOMATIC = 401;
constexpr unsigned IDS_ENCODING_UTF8 = 402;
constexpr unsigned IDS_ENCODING_UTF16LE = 403;
constexpr unsigned IDS_ENCODING_UTF16BE = 404;
constexpr unsigned IDS_ENCODING_WINDOWS1252 = 405;
constexpr unsigned IDS_ENCODING_ISO8859_15 = 406;
constexpr unsigned IDS_ENCODING_WINDOWS1251 = 407;
constexpr unsigned IDS_ENCODING_KOI8R = 408;
constexpr unsigned IDS_ENCODING_SHIFT_JIS = 409;
constexpr unsigned IDS_ENCODING_GB18030 = 410;
constexpr unsigned IDS_ENCODING_EUC_KR = 411;
