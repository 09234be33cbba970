/*
 * Joins the scheme, the server and the query values of the run state into one URL, in a fixed
 * order.
 */
#include "run/RequestUrl.h"

#include "query/HttpRequest.h"

std::string BuildRequestUrl(const RunState& state, std::string_view pin) {
    std::string url = state.useTls() ? "https://" : "http://";
    url += state[Field::Edhost];
    url += ":";
    // The port is written even where it is the scheme's default.
    url += state[Field::EdPort];
    url += kRequestPath;
    url += "?card_id=";
    url += state[Field::ED_CARD];
    url += "&&";
    url += "last_id=";
    url += state[Field::Ed_Lastid];
    url += "&&";
    url += "pin_code=";
    url += pin;
    url += "&&";
    url += "mch_no=";
    url += state.MerchantNo;
    return url;
}
