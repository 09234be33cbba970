#pragma once
// The steps that hand the outcome to the calling program through corvane.ini and usecard.ini,
// section "result". Each writes corvane.ini first, then usecard.ini, each file replaced once with
// all of the step's keys, and fails with "Unable to write to %s" at the first file that fails.
#include "run/CorvaneRun.h"

// The reply holds no record: amt "0" and con "no", then the held close is asked for.
void noRecordsStep(CorvaneRun& run);
// However the reading ended: the total on show, the reply file gone, the cursor back, con "ok".
void closingStep(CorvaneRun& run);
// After any failure from the transfer on: amt "0" and con "no".
void failureStep(CorvaneRun& run);
