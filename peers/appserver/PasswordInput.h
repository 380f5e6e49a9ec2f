// Where a password comes from when a program needs one: a file named on the command line (its
// first line), else the environment variable QMX_PASSWORD, else the terminal, asked without
// echo. A password is never taken from the command line itself, so that it shows in no
// process list, and never written anywhere by these functions.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qm {

inline constexpr char kPasswordVariable[] = "QMX_PASSWORD";

struct PasswordRequest {
  QString File;    // empty: not from a file
  QString Prompt;  // shown on the terminal
  bool Confirm = false;  // a new password: asked twice on the terminal
};

// The password (UTF-8), or none with the reason in `why`: the file cannot be read or its first
// line is empty, the two answers on the terminal differ, or there is no source at all.
std::optional<QByteArray> ReadPassword(const PasswordRequest& request, QString* why);

}  // namespace qm
