// Base64 decoding with a configurable alphabet and padding character.
#pragma once
#include "brioobj/BaseFile.h"
#include "brioobj/String.h"

// The standard alphabet of Base64 text.
inline constexpr char Base64StandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class CBase64Coder {
public:
    // `padding` 0 means no padding character.
    explicit CBase64Coder(const BObj::CString& alphabet = Base64StandardAlphabet, char padding = '=') :
        alphabet(alphabet), padding(padding) {}

    // Builds the decoding table; must run once before Decode. An alphabet that
    // is not 64 distinct 7-bit characters, or a padding character inside it,
    // is an internal error.
    void InitDecodingTable();

    // Writes the bytes of the text to `output`. False for text that is no
    // Base64 (a length that is not a multiple of 4, a character outside the
    // alphabet, a misplaced padding character); bytes written before the fault
    // stay written and are not to be used.
    bool Decode(const BObj::CString& text, BObj::CBaseFile& output) const;

private:
    BObj::CString alphabet;
    int decodingTable[256];
    char padding;
    bool tableReady = false;

    int valueOf(char ch) const { return decodingTable[static_cast<unsigned char>(ch)]; }
};
