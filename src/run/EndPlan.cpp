#include "run/EndPlan.h"

namespace {

// The line for this exit code, unless the log's last line already says it.
std::optional<std::string> lineFor(const EndFacts& facts, int exitCode, const std::string& reason) {
    if (!facts.logWanted || facts.logged == exitCode) return std::nullopt;
    return reason;
}

// A run without its folder: exit code 1 and its line where the folder is known. No box: a run
// that cannot know its folder cannot read its settings, and settings that cannot be read wait for
// nobody; standard error has the reason.
EndPlan unheld(const EndFacts& facts) {
    EndPlan plan;
    if (facts.folderKnown) plan.logLine = lineFor(facts, 1, "");
    return plan;
}

// Exit code 0 asks for END.TXT where this run's result files are written and END.TXT is its own.
EndPlan beforeEndMarker(const EndFacts& facts) {
    EndPlan plan;
    const bool ours = facts.handedOver && facts.notOursBefore.empty();
    plan.exitCode = ours ? 0 : 1;
    plan.writeEndMarker = ours;
    plan.logLine = lineFor(facts, plan.exitCode, facts.notOursBefore);
    plan.showBox = facts.failureUnseen && personPresent(facts);
    // A query that failed leaves the window to a person to try again, unless the end is asked for.
    plan.keepWindow = !facts.handedOver && !facts.closeAsked && personPresent(facts);
    return plan;
}

EndPlan afterEndMarker(const EndFacts& facts) {
    EndPlan plan;
    if (!facts.endMarkerFailure->empty()) {
        plan.logLine = lineFor(facts, 1, *facts.endMarkerFailure);
        // A person may close the window again once the folder is mended.
        plan.keepWindow = personPresent(facts);
        plan.showBox = facts.failureUnseen && plan.keepWindow;
        return plan;
    }
    // A newer run that started while END.TXT was written must not find this run's.
    if (!facts.notOursAfter.empty()) {
        plan.removeEndMarker = true;
        plan.logLine = lineFor(facts, 1, facts.notOursAfter);
        plan.showBox = facts.failureUnseen && personPresent(facts);
        return plan;
    }
    plan.exitCode = 0;
    plan.logLine = lineFor(facts, 0, "");
    return plan;
}

}  // namespace

bool personPresent(const EndFacts& facts) {
    return facts.personAtTheScreen && !facts.unattended;
}

EndPlan planEnd(const EndFacts& facts) {
    if (!facts.folderHeld) return unheld(facts);
    return facts.endMarkerFailure ? afterEndMarker(facts) : beforeEndMarker(facts);
}
