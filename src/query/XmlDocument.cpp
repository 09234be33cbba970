#include "query/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "shell/Failure.h"
#include "shell/Files.h"

namespace {

std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// Nothing outside the reply file is ever read: no DTD, no external entity, no network.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void installEntityGuard() {
    static const bool installed = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
        return true;
    }();
    (void)installed;
}

bool isWhitespaceOnly(const xmlNode* node) {
    const std::string_view text = view(node->content);
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Drops whitespace-only text nodes, walking the tree in document order without recursion.
void dropWhitespaceText(xmlNode* root) {
    xmlNode* node = root->children;
    while (node != nullptr) {
        xmlNode* next = node->type == XML_ELEMENT_NODE ? node->children : nullptr;
        for (xmlNode* at = node; next == nullptr && at != root; at = at->parent) next = at->next;
        if (node->type == XML_TEXT_NODE && isWhitespaceOnly(node)) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        node = next;
    }
}

std::string sourceLine(std::string_view content, int lineNumber) {
    for (int line = 1; line < lineNumber; ++line) {
        const size_t lf = content.find('\n');
        if (lf == std::string_view::npos) return {};
        content.remove_prefix(lf + 1);
    }
    return std::string(content.substr(0, std::min(content.find_first_of("\r\n"), size_t{40})));
}

Failure parseFailure(const xmlError* error, std::string_view content) {
    std::string reason =
        error != nullptr && error->message != nullptr ? error->message : "Invalid document";
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    const int line = error != nullptr ? error->line : 0;
    return XmlFailure(reason + "\r\nLine: " + std::to_string(line) + "\r\n" +
                      sourceLine(content, line));
}

// The DOM name of a node: the qualified name of an element, "#text" and the like for the rest.
std::string domName(const xmlNode* node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
            if (node->ns != nullptr && node->ns->prefix != nullptr) {
                return std::string(view(node->ns->prefix)) + ":" + std::string(view(node->name));
            }
            return std::string(view(node->name));
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        default:
            return std::string(view(node->name));
    }
}

bool sameUri(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool matches(const xmlNode* node, std::string_view name, const xmlNs* parentNamespace) {
    const bool localMatch = node->type == XML_ELEMENT_NODE && view(node->name) == name;
    if (!localMatch && domName(node) != name) return false;
    if (parentNamespace == nullptr || parentNamespace->href == nullptr) return true;
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           sameUri(view(node->ns->href), view(parentNamespace->href));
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

XmlNode XmlNode::child(std::string_view name) const {
    if (const XmlNode found = findChild(name)) return found;
    if (node_->type != XML_ELEMENT_NODE) throw XmlFailure("This node cannot have children");
    const std::string text(name);
    return XmlNode(
        xmlNewChild(node_, nullptr, reinterpret_cast<const xmlChar*>(text.c_str()), nullptr));
}

std::string XmlNode::text() const {
    const xmlNode* only = node_->children;
    if (only == nullptr) return {};
    if (only->next != nullptr ||
        (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE)) {
        throw XmlFailure("Element does not contain a single text node");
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

void XmlDocument::load(const std::string& path) {
    release();
    installEntityGuard();
    const std::string content = readWholeFile(path);
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                               xmlFreeParserCtxt);
    if (!context) throw XmlFailure("Out of memory");
    const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    document_ = xmlCtxtReadMemory(context.get(), content.data(), static_cast<int>(content.size()),
                                  path.c_str(), nullptr, options);
    if (document_ == nullptr || !context->wellFormed) {
        release();
        throw parseFailure(xmlCtxtGetLastError(context.get()), content);
    }
    if (xmlNode* root = xmlDocGetRootElement(document_)) dropWhitespaceText(root);
}

bool XmlDocument::textContains(std::string_view needle) const {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document_, &text, &size, "UTF-8");
    const std::string_view written(reinterpret_cast<const char*>(text),
                                   size > 0 ? static_cast<size_t>(size) : 0);
    const bool found = written.find(needle) != std::string_view::npos;
    xmlFree(text);
    return found;
}

XmlNode XmlDocument::documentElement() const {
    return XmlNode(xmlDocGetRootElement(document_));
}
