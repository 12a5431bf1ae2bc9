#pragma once

#include <QString>

/// Whether standard input is a terminal (a person typing) rather than a pipe or a file.
bool StdinIsTerminal();

/// One line of standard input that holds a secret. On a terminal it asks `prompt` on the
/// terminal (standard error) and reads with the echo off, so the secret never shows; the echo
/// comes back whatever ends the line, Ctrl+C included. From a pipe or a file it reads the next
/// line silently. Without a trailing line end, the line is what there is.
QString ReadSecretLine(const QString &prompt);
