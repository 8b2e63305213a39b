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
