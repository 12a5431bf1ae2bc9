#pragma once

#include <gtest/gtest.h>

class TFormMain;

/// Starts `form` signed in at the loopback gateway with the demo account, through the real
/// sign-in dialog, and waits until the window's own start-up gateway request has ended, so that
/// one-shot gateway faults a test sets afterwards are not taken by that request.
///
///     ASSERT_TRUE(StartSignedIn(form));
::testing::AssertionResult StartSignedIn(TFormMain &form);
