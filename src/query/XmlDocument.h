#pragma once
// The run's XML document: a reply file parsed whole into a tree held in memory. Whitespace-only
// text is dropped, nothing is validated, and nothing outside the file is ever loaded.
#include <string>
#include <string_view>

#include "query/Deadline.h"

struct _xmlNode;
struct _xmlDoc;

// A node of the document held by an XmlDocument; valid as long as that document.
class XmlNode {
  public:
    explicit XmlNode(_xmlNode* node = nullptr) : node_(node) {}
    explicit operator bool() const { return node_ != nullptr; }

    XmlNode firstChild() const;
    XmlNode nextSibling() const;
    // The first child that matches the name: by qualified name, else by local name, and where
    // this node has a namespace, only a child of the same namespace.
    XmlNode findChild(std::string_view name) const;
    // The text of the first child that matches the name; the empty text where none does, as
    // for an empty element of that name. Fails with message::kNodeCannotHaveChildren on a node
    // that is no element.
    std::string fieldText(std::string_view name) const;
    // The text (UTF-8) of an element without children or with one text or CDATA child. Fails
    // with message::kNotASingleTextNode otherwise.
    std::string text() const;

  private:
    _xmlNode* node_;
};

class XmlDocument {
  public:
    XmlDocument() = default;
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses the file into a fresh document; the one held before is released first. A file
    // that is no well-formed document fails with the parser's reason, message::parseLineHead and
    // the source line, the reason and the source line whole, as quotes: a report shows the line's
    // first 40 bytes. One whose elements need room for about a thousand attributes or namespaces
    // in scope, or whose document type declares more than a thousand attributes, fails with
    // message::kTooManyAttributes before that costs anything; a parse past the deadline fails
    // with it.
    void load(const std::string& path, const Deadline& deadline);
    // Whether the document, written out again as text, holds these bytes: searched for in its
    // names, namespaces, attribute values, texts, comments, instructions and declarations, which
    // is where markup can hold letters.
    bool textContains(std::string_view needle) const;
    XmlNode documentElement() const;
    // Frees the document: nothing is held after it.
    void release();

  private:
    _xmlDoc* document_ = nullptr;
};
