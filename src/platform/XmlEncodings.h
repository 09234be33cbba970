#pragma once
// The character encodings a reply may declare, made known to the XML parser where it does not
// know them by itself. Called before every parse; does its work once.
void registerXmlEncodings();
