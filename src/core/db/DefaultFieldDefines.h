#pragma once

class TDataModule1;

/// Writes the default field definitions of the signed-in user (`UserId` of `dm`) when the user
/// has none, for instance an account that came from an older file: without them every page
/// would show the raw column names. True when rows were added; nothing changes when the user
/// has definitions or they cannot be read.
bool CreateDefaultFieldDefines(TDataModule1 &dm);
