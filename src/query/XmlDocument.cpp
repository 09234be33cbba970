#include "query/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "files/Files.h"
#include "platform/XmlEncodings.h"
#include "query/XmlMemory.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// Nothing outside the reply file is ever read: no DTD, no external entity, no network.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// What the parser may hold at once: several times what the largest realistic reply within the
// transfer cap needs, and with the rows read from it still well within a gibibyte.
constexpr std::size_t kParserBudget = std::size_t{640} << 20;

void readyParser() {
    static const bool installed = [] {
        limitXmlMemory(kParserBudget);
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
        return true;
    }();
    (void)installed;
}

// The parser's own messages go nowhere: the reason of a failure reaches standard error through
// the failure, escaped, and a parser that runs out of memory would print the reply's bytes raw.
void ignoreParserMessage(void*, xmlErrorPtr) {}

// Whether a name from the parser is this name, without measuring the parser's name first.
bool isName(const xmlChar* text, std::string_view name) {
    const auto* chars = reinterpret_cast<const char*>(text);
    return chars != nullptr && std::strncmp(chars, name.data(), name.size()) == 0 &&
           chars[name.size()] == '\0';
}

// XML's white space, which is not text-list files' blanks (codes 0 to 32).
bool isWhitespaceOnly(const xmlNode* node) {
    return trimAny(view(node->content), " \t\r\n").empty();
}

// The node after this one in document order, below `root`; its attributes are not visited.
xmlNode* nextInDocumentOrder(xmlNode* node, const xmlNode* root, bool descend) {
    if (descend && node->type == XML_ELEMENT_NODE && node->children != nullptr)
        return node->children;
    for (; node != nullptr && node != root; node = node->parent) {
        if (node->next != nullptr) return node->next;
    }
    return nullptr;
}

// The parser drops most whitespace-only text by itself; this takes what its rules keep, such as
// the blanks of an element that holds nothing else.
void dropWhitespaceText(xmlNode* root) {
    for (xmlNode* node = root->children; node != nullptr;) {
        xmlNode* next = nextInDocumentOrder(node, root, true);
        if (node->type == XML_TEXT_NODE && isWhitespaceOnly(node)) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        node = next;
    }
}

// The parser checks the attributes of an element against each other pair by pair, as it does the
// namespaces it declares, and builds their nodes so: 100,000 attributes cost seconds, a few
// hundred nothing, and a reply needs a handful. The room its own tables have grown to tells how
// many it has had to hold at once, whatever the reply's encoding, attributes defaulted by the
// document's type declaration included; it is looked at whenever the parser asks for more of the
// file, so a reply that needs more is refused long before the cost comes. With the tables'
// growth, up to about half the room is always read.
constexpr int kAttributeRoom = 1000;
constexpr int kNamespaceRoom = 1000;

void checkParserRoom(const xmlParserCtxt& parser) {
    // Five entries an attribute, two a namespace.
    if (parser.maxatts > 5 * kAttributeRoom || parser.nsMax > 2 * kNamespaceRoom) {
        throw Failure(message::kTooManyAttributes,
                      message::attributeRoomExceeded(kAttributeRoom, kNamespaceRoom));
    }
}

// The reply file as the parser reads it; a failure to read, a parse that needs more room than a
// reply may or one past its time ends the parse and is kept, so the load fails with it rather
// than with the parser's guess. The parser is C built without unwinding: no exception may pass
// through it, so each one a handler meets is kept here, the first alone, and thrown once the
// parser has returned.
struct ParserSource {
    const std::string& path;
    FileReader file;
    const Deadline& deadline;
    const xmlParserCtxt* parser;
    std::exception_ptr failure;
    attributeDeclSAXFunc declareAttribute = nullptr;  // the parser's own
    int declaredAttributes = 0;
};

// The attributes a document type declaration defaults are merged into each start tag of their
// element pair by pair, and without reading on, so neither the time limit nor the room check
// comes while it lasts: 400,000 of them in one declaration cost a minute and a half. A reply
// needs no declaration at all; more than the room for one element's attributes, counted over
// every element, is refused as they are declared, before a start tag can pay for them.
constexpr int kDeclaredAttributes = kAttributeRoom;

void declareAttribute(void* context, const xmlChar* element, const xmlChar* name, int type,
                      int defaultKind, const xmlChar* defaultValue, xmlEnumerationPtr values) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    auto& source = *static_cast<ParserSource*>(parser->_private);
    if (++source.declaredAttributes > kDeclaredAttributes) {
        xmlFreeEnumeration(values);
        try {
            throw Failure(message::kTooManyAttributes,
                          message::attributesDeclared(kDeclaredAttributes));
        } catch (...) {
            if (!source.failure) source.failure = std::current_exception();
        }
        xmlStopParser(parser);
        return;
    }
    source.declareAttribute(context, element, name, type, defaultKind, defaultValue, values);
}

// The parser counts a line at each LF alone, so a lone CR does not start one here. The line is
// given whole up to a line end or a zero byte (which would end a failure's message there): its
// report shows its first kQuotedSourceBytes once the PIN is masked in it. Where either follows,
// the line is a quote cut there, as the reply may break a PIN across it.
constexpr size_t kQuotedSourceBytes = 40;

struct SourceLine {
    std::string text;
    bool cut = false;
};

SourceLine sourceLine(std::string_view content, int lineNumber) {
    for (int line = 1; line < lineNumber; ++line) {
        const size_t lf = content.find('\n');
        if (lf == std::string_view::npos) return {};
        content.remove_prefix(lf + 1);
    }
    const size_t end = content.find_first_of(std::string_view("\r\n\0", 3));
    return {std::string(content.substr(0, end)), end != std::string_view::npos};
}

// More than any form of a PIN takes: a PIN that a quote's cut stands in is within it.
constexpr size_t kQuoteTail = 256;

// The parser cuts some of the reply's texts it quotes in a message (a comment's first 50 bytes),
// but its error keeps each text it quoted (str1 to str3) whole. Where the message holds the start
// of one and not all of it, that much of it goes back into the message with what follows, as a
// quote cut where the parser cut it: a report masks a PIN across the parser's cut before it cuts
// there again. The texts stand in the message in their order.
struct ParserMessage {
    std::string text;
    Quotes quotes;
};

ParserMessage withQuotesWhole(std::string message, const xmlError& error) {
    Quotes quotes;
    size_t from = 0;
    for (const char* quoted : {error.str1, error.str2, error.str3}) {
        const std::string_view whole = quoted != nullptr ? quoted : "";
        if (whole.empty()) continue;
        const size_t at = message.find(whole.substr(0, std::min<size_t>(whole.size(), 16)), from);
        if (at == std::string::npos) continue;
        size_t shown = 0;
        while (at + shown < message.size() && shown < whole.size() &&
               message[at + shown] == whole[shown]) {
            ++shown;
        }
        from = at + shown;
        if (shown == whole.size()) continue;
        const std::string_view taken = whole.substr(0, shown + kQuoteTail);
        message.replace(at, shown, taken);
        quotes.push_back({.at = at, .size = taken.size(), .limit = shown});
        from = at + taken.size();
    }
    return {std::move(message), std::move(quotes)};
}

// The parser's message and the source line both quote the reply.
Failure parseFailure(const xmlError* error, const std::string& path) {
    const char* parserMessage = error != nullptr ? error->message : nullptr;
    std::string reason = parserMessage != nullptr ? parserMessage : message::kInvalidDocument;
    // The parser ends its messages in a line feed; one that would pass about 64,000 bytes it
    // gives cut short, without it.
    const bool cutAlready = parserMessage != nullptr && !reason.ends_with('\n');
    ParserMessage parsed = error != nullptr ? withQuotesWhole(std::move(reason), *error)
                                            : ParserMessage{std::move(reason), {}};
    parsed.text.resize(trimEndAny(parsed.text, "\n").size());
    Quotes quotes;
    for (const Quote& quote : parsed.quotes) {
        if (quote.at >= parsed.text.size()) break;
        quotes.push_back(quote);
        quotes.back().size = std::min(quote.size, parsed.text.size() - quote.at);
    }
    // Past the last text put back whole, the message may still end where the parser cut it.
    const size_t tail = quotes.empty() ? 0 : quotes.back().at + quotes.back().size;
    if (cutAlready && tail < parsed.text.size()) {
        quotes.push_back({.at = tail, .size = parsed.text.size() - tail, .cutAlready = true});
    }
    const int line = error != nullptr ? error->line : 0;
    const std::string lineHead = message::parseLineHead(line);
    const SourceLine source = sourceLine(readWholeFile(path), line);
    quotes.push_back({.at = parsed.text.size() + lineHead.size(),
                      .size = source.text.size(),
                      .limit = kQuotedSourceBytes,
                      .cutAlready = source.cut});
    return Failure(parsed.text + lineHead + source.text, "", std::move(quotes));
}

// A document the parser found ill-formed is refused whatever follows, so the parse reads no
// further and fails with the parser's error as it stands: after a fatal error the parser goes on
// with its handlers off, the count of declared attributes among them, while it still merges
// defaulted attributes into start tags.
int readPiece(void* source, char* buffer, int size) {
    auto& from = *static_cast<ParserSource*>(source);
    try {
        if (!from.parser->wellFormed) {
            if (!from.failure) throw parseFailure(&from.parser->lastError, from.path);
            return -1;
        }
        checkParserRoom(*from.parser);
        from.deadline.check();
        return static_cast<int>(from.file.read(buffer, static_cast<size_t>(size)));
    } catch (...) {
        if (!from.failure) from.failure = std::current_exception();
        return -1;
    }
}

// Whether a node's name is the name: for an element its local or its qualified name, for the
// rest their DOM names ("#text" and the like, an instruction's target).
bool hasName(const xmlNode* node, std::string_view name) {
    switch (node->type) {
        case XML_ELEMENT_NODE: {
            if (isName(node->name, name)) return true;
            if (node->ns == nullptr || node->ns->prefix == nullptr) return false;
            const std::string_view prefix = view(node->ns->prefix);
            return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
                   name[prefix.size()] == ':' && isName(node->name, name.substr(prefix.size() + 1));
        }
        case XML_TEXT_NODE:
            return name == "#text";
        case XML_CDATA_SECTION_NODE:
            return name == "#cdata-section";
        case XML_COMMENT_NODE:
            return name == "#comment";
        default:
            return isName(node->name, name);
    }
}

bool matches(const xmlNode* node, std::string_view name, const xmlNs* parentNamespace) {
    if (!hasName(node, name)) return false;
    if (parentNamespace == nullptr || parentNamespace->href == nullptr) return true;
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           equalsIgnoringCase(view(node->ns->href), view(parentNamespace->href));
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

// The document type declaration as it is written out; it is small, and written out it holds
// every name and value of its declarations.
bool dtdContains(xmlDoc* document, xmlNode* dtd, std::string_view needle) {
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(),
                                                                      xmlBufferFree);
    xmlNodeDump(buffer.get(), document, dtd, 0, 0);
    return contains(view(xmlBufferContent(buffer.get())), needle);
}

// What a node adds to the document written out as text, apart from markup: its name, its
// namespace declarations and attributes, its content.
bool nodeContains(xmlDoc* document, xmlNode* node, std::string_view needle) {
    if (node->type == XML_DTD_NODE) return dtdContains(document, node, needle);
    if (contains(view(node->name), needle) || contains(view(node->content), needle)) return true;
    if (node->type != XML_ELEMENT_NODE) return false;
    if (node->ns != nullptr && contains(view(node->ns->prefix), needle)) return true;
    for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (contains(view(ns->prefix), needle) || contains(view(ns->href), needle)) return true;
    }
    for (const xmlAttr* attribute = node->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (contains(view(attribute->name), needle)) return true;
        if (attribute->ns != nullptr && contains(view(attribute->ns->prefix), needle)) return true;
        for (const xmlNode* value = attribute->children; value != nullptr; value = value->next) {
            if (contains(view(value->content), needle) || contains(view(value->name), needle))
                return true;
        }
    }
    return false;
}

}  // namespace

XmlNode XmlNode::firstChild() const {
    return XmlNode(node_->type == XML_ELEMENT_NODE ? node_->children : nullptr);
}

XmlNode XmlNode::nextSibling() const {
    return XmlNode(node_->next);
}

XmlNode XmlNode::findChild(std::string_view name) const {
    if (node_->type != XML_ELEMENT_NODE) return XmlNode();
    for (xmlNode* child = node_->children; child != nullptr; child = child->next) {
        if (matches(child, name, node_->ns)) return XmlNode(child);
    }
    return XmlNode();
}

std::string XmlNode::fieldText(std::string_view name) const {
    if (node_->type != XML_ELEMENT_NODE) throw Failure(message::kNodeCannotHaveChildren);
    const XmlNode found = findChild(name);
    return found ? found.text() : std::string();
}

std::string XmlNode::text() const {
    const xmlNode* only = node_->children;
    if (only == nullptr) return {};
    if (only->next != nullptr ||
        (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE)) {
        throw Failure(message::kNotASingleTextNode);
    }
    return std::string(view(only->content));
}

XmlDocument::~XmlDocument() {
    release();
}

void XmlDocument::release() {
    if (document_ != nullptr) xmlFreeDoc(document_);
    document_ = nullptr;
}

void XmlDocument::load(const std::string& path, const Deadline& deadline) {
    release();
    readyParser();
    registerXmlEncodings();
    // Set on every load: the parser keeps its handler per thread.
    xmlSetStructuredErrorFunc(nullptr, ignoreParserMessage);
    const std::size_t refusalsBefore = xmlMemoryRefusals();
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                               xmlFreeParserCtxt);
    ParserSource source{path, FileReader(path), deadline, context.get(), nullptr};
    if (context) {
        context->_private = &source;
        source.declareAttribute = context->sax->attributeDecl;
        context->sax->attributeDecl = declareAttribute;
    }
    const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT |
                        XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (context) {
        document_ = xmlCtxtReadIO(context.get(), readPiece, nullptr, &source, path.c_str(), nullptr,
                                  options);
        // The end of the file may come before the parser asks again.
        if (!source.failure) {
            try {
                checkParserRoom(*context);
            } catch (...) {
                source.failure = std::current_exception();
            }
        }
    }
    if (document_ == nullptr || !context->wellFormed || source.failure) {
        release();
        if (source.failure) std::rethrow_exception(source.failure);
        // Whatever the parser made of a parse cut short for memory, the document was not wrong.
        if (xmlMemoryRefusals() != refusalsBefore) {
            throw Failure(message::kOutOfMemory, message::kReplyNeedsTooMuchMemory);
        }
        throw parseFailure(context ? xmlCtxtGetLastError(context.get()) : nullptr, path);
    }
    if (xmlNode* root = xmlDocGetRootElement(document_)) dropWhitespaceText(root);
}

bool XmlDocument::textContains(std::string_view needle) const {
    auto* top = reinterpret_cast<xmlNode*>(document_);
    for (xmlNode* node = top->children; node != nullptr;) {
        if (nodeContains(document_, node, needle)) return true;
        node = nextInDocumentOrder(node, top, true);
    }
    return false;
}

XmlNode XmlDocument::documentElement() const {
    return XmlNode(xmlDocGetRootElement(document_));
}
