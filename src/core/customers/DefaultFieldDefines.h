#pragma once

class TDataModule1;

/// The default field definitions and the first group "客户" of a new local user (`UserId` of
/// `dm`); writes nothing when the user already has definitions or they cannot be read.
void CreateCustomFields(TDataModule1 &dm);

/// Writes the default field definitions of the signed-in user (`UserId` of `dm`) when the user
/// has none, for instance an account that came from an older file: without them every page
/// would show the raw column names. True when rows were added; nothing changes when the user
/// has definitions or they cannot be read.
bool CreateDefaultFieldDefines(TDataModule1 &dm);
