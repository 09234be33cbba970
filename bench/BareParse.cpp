// The floor for the reading: parse a reply file with libxml2, walk the items of the first child
// of the document element, sum their ADD_CASH amounts, print the sum.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    xmlDoc* document = xmlReadFile(argv[1], nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (document == nullptr) return 1;
    xmlNode* list = xmlDocGetRootElement(document)->children;
    double total = 0;
    for (xmlNode* item = list != nullptr ? list->children : nullptr; item != nullptr;
         item = item->next) {
        for (xmlNode* field = item->children; field != nullptr; field = field->next) {
            if (std::strcmp(reinterpret_cast<const char*>(field->name), "ADD_CASH") == 0 &&
                field->children != nullptr) {
                total +=
                    std::strtod(reinterpret_cast<const char*>(field->children->content), nullptr);
            }
        }
    }
    std::printf("%.17g\n", total);
    xmlFreeDoc(document);
    return 0;
}
