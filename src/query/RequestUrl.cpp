/*
 * Joins the window's field texts and merchant number with the caller's pin, in fixed order, into
 * one request address.
 */
#include "query/RequestUrl.h"

std::string BuildRequestUrl(const RunWindow& window, std::string_view pin) {
    std::string url = "http://";
    url += window.text(Field::Edhost);
    url += ":";
    url += window.text(Field::EdPort);
    url += "/crm/addcash.jsp";
    url += "?card_id=";
    url += window.text(Field::ED_CARD);
    url += "&&";
    url += "last_id=";
    url += window.text(Field::Ed_Lastid);
    url += "&&";
    url += "pin_code=";
    // Only this value comes from the caller instead of the window.
    url += pin;
    url += "&&";
    url += "mch_no=";
    url += window.MerchantNo;
    return url;
}
