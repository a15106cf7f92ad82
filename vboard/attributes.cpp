// Attributes of the library and the devices: one table says which exist, their type and their range.
// SPDX-License-Identifier: MIT
#include <cstring>
#include "vb_internal.h"

namespace {

// Answers attribute calls on the library and the devices out of two tables, one of definitions and
// one of start values, and one store per target in board.attrs. An exported call goes through
// AttrEntry to Lookup, which turns the handle into a target and the attribute number into a
// definition; the call's own lambda then checks the type and reads or writes the slot. The frame
// reference record is the exception, as its value is built from the burst state. Scenario rules
// pass VbCheckAttrRule first and are then written over the defaults by VbApplyAttrRules.
// ZemDrvGetAttributeType hands the numbers of this enum to the program, so they must stay as they
// are.
enum class AttrType : uint32_t { Bool = 1, Uint32 = 2, Text = 3, Record = 4 };
// Every Li target shares the one owner Li, so a table line for Li covers them all while each keeps
// its own values.
enum class Owner { Library, Controller, Quad, Li, Burst };

// Bits that ZemDrvGetAttributeType combines: 1 for a read-only attribute, 3 for a writable one.
constexpr uint32_t kFlagReadable = 1;
constexpr uint32_t kFlagWritable = 2;

// One line covers the attribute numbers nFirst to nLast, both included, which share type, access
// and range.
struct AttrDef {
    Owner nOwner;
    uint32_t nFirst;
    uint32_t nLast;
    AttrType nType;
    // Binds the program's set calls only: scenario rules and the burst engine write read-only
    // attributes too.
    bool bWritable;
    uint32_t nMin;   // Uint32 range and step; 0, 0, 0: any value
    uint32_t nMax;
    // A step of 0 switches the range check off as well, so a line with limits needs a step of at
    // least 1.
    uint32_t nStep;
};

// FindAttr returns the first line that matches, so the ranges of one owner must not overlap, or
// the later line is never reached.
const AttrDef kAttrs[] = {
    {Owner::Library, 9, 9, AttrType::Text, false, 0, 0, 0},          // version
    {Owner::Library, 11, 11, AttrType::Text, false, 0, 0, 0},        // file name
    {Owner::Library, 12, 12, AttrType::Bool, false, 0, 0, 0},        // statically linked
    {Owner::Controller, 9, 10, AttrType::Text, false, 0, 0, 0},      // serial number, build number
    {Owner::Controller, 12, 12, AttrType::Text, false, 0, 0, 0},     // CPLD build
    {Owner::Controller, 39, 39, AttrType::Bool, true, 0, 0, 0},      // monitor only
    {Owner::Quad, 39, 39, AttrType::Bool, true, 0, 0, 0},            // monitor only
    {Owner::Li, 17, 17, AttrType::Uint32, true, 0, 1500, 50},        // receive threshold, mV
    {Owner::Li, 19, 19, AttrType::Bool, true, 0, 0, 0},              // front-end amplifier
    {Owner::Burst, 10, 10, AttrType::Uint32, true, 1, 32, 1},        // queue notification value
    {Owner::Burst, 13, 36, AttrType::Uint32, false, 0, 0, 0},        // DMA counters
    {Owner::Burst, 37, 37, AttrType::Record, false, 0, 0, 0},        // frame reference record
    {Owner::Burst, 38, 47, AttrType::Uint32, false, 0, 0, 0},        // FIFO and ring figures
    {Owner::Burst, 50, 62, AttrType::Uint32, false, 0, 0, 0},        // reserved counters
    {Owner::Burst, 66, 67, AttrType::Bool, true, 0, 0, 0},           // receive / transmit events off
};

// Start values; an attribute without a line here starts as 0 or as empty text.
struct AttrDefault {
    Owner nOwner;
    uint32_t nAttribute;
    uint32_t nValue;
    const char* pszText;
};

// Burst 39 and 41 start at the same 16 as Burst 10, because UpdateFigures later overwrites both
// with the notification value.
const AttrDefault kDefaults[] = {
    {Owner::Library, 9, 0, "ZemHwDll virtual board 1.0 (no hardware)"},
    {Owner::Library, 11, 0, "vboard (ZemHwDll stand-in)"},
    {Owner::Library, 12, 1, nullptr},
    {Owner::Controller, 9, 0, "VB8MU-0000001"},
    {Owner::Controller, 10, 0, "Build 1.0.0 virtual"},
    {Owner::Controller, 12, 0, "CPLD 0: 0x0107 (virtual)\nCPLD 1: 0x0203 (virtual)\n"},
    {Owner::Li, 17, 500, nullptr},
    {Owner::Burst, 10, 16, nullptr},
    {Owner::Burst, 38, kVbRxRingFrames * kVbFrameBytes, nullptr},
    {Owner::Burst, 39, 16, nullptr},
    {Owner::Burst, 40, kVbTxFifoBytes, nullptr},
    {Owner::Burst, 41, 16, nullptr},
};

Owner OwnerOf(int nTarget) {
    if (nTarget == kVbTargetLibrary) return Owner::Library;
    if (nTarget == kVbTargetController) return Owner::Controller;
    if (nTarget == kVbTargetQuad) return Owner::Quad;
    if (nTarget == kVbTargetBurst) return Owner::Burst;
    // Whatever is none of the four named targets counts as an Li, so negative targets have to be
    // turned away before this, as Lookup does.
    return Owner::Li;
}

const AttrDef* FindAttr(int nTarget, uint32_t nAttribute) {
    const Owner nOwner = OwnerOf(nTarget);
    for (const AttrDef& def : kAttrs) {
        if (def.nOwner == nOwner && nAttribute >= def.nFirst && nAttribute <= def.nLast) return &def;
    }
    return nullptr;
}

// The value a device takes for a request: booleans 0 or 1, ranged numbers rounded to their step.
bool TakeValue(const AttrDef& def, uint64_t nRequest, uint32_t* pnTaken) {
    // Booleans are strict here: 2 is refused, not taken as true. On refusal *pnTaken keeps what it
    // held.
    if (def.nType == AttrType::Bool) {
        if (nRequest > 1) return false;
        *pnTaken = static_cast<uint32_t>(nRequest);
        return true;
    }
    // Scenario values come in 64 bits wide; without this check a value such as 4294967297 would be
    // cut to 1 and accepted.
    if (nRequest > UINT32_MAX) return false;
    const uint32_t n = static_cast<uint32_t>(nRequest);
    if (def.nStep == 0) {
        *pnTaken = n;
        return true;
    }
    // Has to come before the rounding, where n - nMin would wrap around for a value below the
    // minimum.
    if (n < def.nMin || n > def.nMax) return false;
    *pnTaken = def.nMin + (n - def.nMin + def.nStep / 2) / def.nStep * def.nStep;
    // Rounding up can pass the maximum when the range is no whole number of steps. With 0 to 1500
    // in steps of 50 it does not: 1024 gives 1049 / 50 = 20 steps, so 1000, while 1025 gives 1050.
    if (*pnTaken > def.nMax) *pnTaken -= def.nStep;
    return true;
}

// Reads the burst state directly, so the record is as recent as the catch-up that Lookup has just
// made.
void FrameRefRecord(const VbBoard& board, ZemFrameRefRecord* pRecord) {
    pRecord->nCounter = board.burst.nFramesReceived;
    pRecord->nTime = board.burst.nLastFrameTime;
}

// Bytes that ZemDrvGetAttributeValue copies. Text counts its closing zero, so the 13 characters of
// the controller's serial number need 14; a Bool takes four bytes like a Uint32.
uint32_t ValueSize(const VbBoard& board, int nTarget, uint32_t nAttribute, const AttrDef& def) {
    if (def.nType == AttrType::Text) {
        return static_cast<uint32_t>(board.attrs[nTarget].aszText[nAttribute].size() + 1);
    }
    if (def.nType == AttrType::Record) return sizeof(ZemFrameRefRecord);
    return sizeof(uint32_t);
}

// Finds the attribute of a handle. Any call but those on the library handle needs a connection.
ZEM_RESULT Lookup(VbBoard& board, ZEM_HANDLE h, uint32_t nAttribute, int* pnTarget, const AttrDef** ppDef) {
    // Comes before the handle is looked at, so without a connection even an unknown handle reports
    // kVbNotConnected.
    if (h != ZEM_LIBRARY_HANDLE && !VbConnected(board)) return kVbNotConnected;
    *pnTarget = VbTargetOf(board, h);
    if (*pnTarget < 0) return kVbInvalidHandle;
    // The engine makes up its transfers lazily. Running those already due brings the counters up
    // to date before a read, and lets them go by the old notification value before a write changes
    // it.
    if (*pnTarget == kVbTargetBurst) VbBurstCatchUp(board);
    *ppDef = nAttribute < kVbAttrSlots ? FindAttr(*pnTarget, nAttribute) : nullptr;
    return *ppDef != nullptr ? kVbSuccess : kVbNotSupported;
}

// The gate of an attribute call: work(board, nTarget, def) runs once the handle's attribute is found.
template <typename Work>
ZEM_RESULT AttrEntry(VbApi nApi, ZEM_HANDLE h, uint32_t nAttribute, Work work) {
    return VbEntry(nApi, [&](VbBoard& board) -> ZEM_RESULT {
        int nTarget = 0;
        const AttrDef* pDef = nullptr;
        const ZEM_RESULT nLookup = Lookup(board, h, nAttribute, &nTarget, &pDef);
        // The definition is dereferenced next, so each failure code of Lookup has to be negative
        // to stop here.
        if (nLookup < 0) return nLookup;
        return work(board, nTarget, *pDef);
    });
}

}  // namespace

// Resets either the library's store or those of all other targets, so one group can start afresh
// while the other keeps its values.
void VbResetAttributes(VbBoard& board, bool bLibrary) {
    for (int nTarget = 0; nTarget < kVbTargetCount; ++nTarget) {
        if ((nTarget == kVbTargetLibrary) != bLibrary) continue;
        VbAttrStore& store = board.attrs[nTarget];
        std::memset(store.anValue, 0, sizeof(store.anValue));
        for (std::string& sz : store.aszText) sz.clear();
        for (const AttrDefault& d : kDefaults) {
            // The defaults of Li match once for each Li target, so every one of them starts with a
            // threshold of 500.
            if (d.nOwner != OwnerOf(nTarget)) continue;
            store.anValue[d.nAttribute] = d.nValue;
            if (d.pszText != nullptr) store.aszText[d.nAttribute] = d.pszText;
        }
    }
}

// Rules run in the order written, so the last one for an attribute wins. Call it after
// VbResetAttributes and VbBurstReset, which would wipe out what it sets.
void VbApplyAttrRules(VbBoard& board, bool bLibrary) {
    for (const VbAttrRule& rule : board.scenario.attrs) {
        if ((rule.nTarget == kVbTargetLibrary) != bLibrary) continue;
        const AttrDef* pDef = FindAttr(rule.nTarget, rule.nAttribute);
        if (pDef == nullptr) continue;  // refused by the parser already
        VbAttrStore& store = board.attrs[rule.nTarget];
        if (pDef->nType == AttrType::Text) {
            store.aszText[rule.nAttribute] = rule.szText;
        } else if (pDef->nType == AttrType::Record) {
            // The record has no slot of its own: the rule moves the frame count instead. After a
            // value of 1000 the next frame stored gets number 1001, and a read that finds no data
            // yet reports 1000 as its reference.
            board.burst.nFramesReceived = rule.nValue;
            board.burst.nLastReadId = rule.nValue;
        } else {
            // Stores the rounded value; one that TakeValue refuses would leave the default in
            // place.
            TakeValue(*pDef, rule.nValue, &store.anValue[rule.nAttribute]);
        }
    }
}

// Tells whether VbApplyAttrRules can take the rule, and fills *pReason only when it cannot. Being
// read-only is no reason to refuse.
bool VbCheckAttrRule(const VbAttrRule& rule, std::string* pReason) {
    const AttrDef* pDef = rule.nAttribute < kVbAttrSlots ? FindAttr(rule.nTarget, rule.nAttribute) : nullptr;
    if (pDef == nullptr) {
        *pReason = "the device has no attribute " + std::to_string(rule.nAttribute);
        return false;
    }
    // Text takes whatever was written, digits included. The record takes any number, since it sets
    // a 64-bit count.
    if (pDef->nType == AttrType::Text || pDef->nType == AttrType::Record) {
        if (pDef->nType == AttrType::Record && rule.bText) {
            *pReason = "'" + rule.szText + "' is not a number";
            return false;
        }
        return true;
    }
    uint32_t nTaken = 0;
    if (rule.bText) {
        *pReason = "'" + rule.szText + "' is not a number";
        return false;
    }
    // Only the verdict counts here. A value between two steps passes and is rounded when applied:
    // 510 for the receive threshold becomes 500.
    if (!TakeValue(*pDef, rule.nValue, &nTaken)) {
        *pReason = "value " + rule.szText + " is out of range for attribute " + std::to_string(rule.nAttribute);
        return false;
    }
    return true;
}

// Hands out the slot itself, so the engine's counters and the attributes a program reads are the
// same memory. The number is not checked and must be a valid slot.
uint32_t& VbBurstCounter(VbBoard& board, uint32_t nAttribute) {
    return board.attrs[kVbTargetBurst].anValue[nAttribute];
}

extern "C" {

ZEM_RESULT ZemDrvGetAttributeValueSz(ZEM_HANDLE hObject, uint32_t nAttribute, char* pszOut, uint32_t cbCapacity) {
    return AttrEntry(VbApi::ZemDrvGetAttributeValueSz, hObject, nAttribute,
                     [&](VbBoard& board, int nTarget, const AttrDef& def) -> ZEM_RESULT {
                         if (def.nType != AttrType::Text || pszOut == nullptr) return kVbInvalidParameter;
                         const std::string& szText = board.attrs[nTarget].aszText[nAttribute];
                         // Nothing is copied in part: a buffer one byte short is left untouched.
                         if (szText.size() + 1 > cbCapacity) return kVbBufferTooSmall;
                         std::memcpy(pszOut, szText.c_str(), szText.size() + 1);
                         return kVbSuccess;
                     });
}

ZEM_RESULT ZemDrvGetAttributeValueBool(ZEM_HANDLE hObject, uint32_t nAttribute, int32_t* pbOut) {
    return AttrEntry(VbApi::ZemDrvGetAttributeValueBool, hObject, nAttribute,
                     [&](VbBoard& board, int nTarget, const AttrDef& def) -> ZEM_RESULT {
                         if (def.nType != AttrType::Bool || pbOut == nullptr) return kVbInvalidParameter;
                         *pbOut = static_cast<int32_t>(board.attrs[nTarget].anValue[nAttribute]);
                         return kVbSuccess;
                     });
}

ZEM_RESULT ZemDrvGetAttributeValueUint32(ZEM_HANDLE hObject, uint32_t nAttribute, uint32_t* pnOut) {
    return AttrEntry(VbApi::ZemDrvGetAttributeValueUint32, hObject, nAttribute,
                     [&](VbBoard& board, int nTarget, const AttrDef& def) -> ZEM_RESULT {
                         // A Bool can be read as a number, but ZemDrvGetAttributeValueBool does
                         // not read a Uint32.
                         const bool bNumber = def.nType == AttrType::Uint32 || def.nType == AttrType::Bool;
                         if (!bNumber || pnOut == nullptr) return kVbInvalidParameter;
                         *pnOut = board.attrs[nTarget].anValue[nAttribute];
                         return kVbSuccess;
                     });
}

ZEM_RESULT ZemDrvGetAttributeValue(ZEM_HANDLE hObject, uint32_t nAttribute, void* pOut, uint32_t cbSize,
                                   uint32_t* pcbReturned) {
    return AttrEntry(VbApi::ZemDrvGetAttributeValue, hObject, nAttribute,
                     [&](VbBoard& board, int nTarget, const AttrDef& def) -> ZEM_RESULT {
                         if (pOut == nullptr) return kVbInvalidParameter;
                         const uint32_t cbValue = ValueSize(board, nTarget, nAttribute, def);
                         // Returns before *pcbReturned is written, so the size needed has to be
                         // asked from ZemDrvGetAttributeType.
                         if (cbValue > cbSize) return kVbBufferTooSmall;
                         if (def.nType == AttrType::Text) {
                             std::memcpy(pOut, board.attrs[nTarget].aszText[nAttribute].c_str(), cbValue);
                         } else if (def.nType == AttrType::Record) {
                             ZemFrameRefRecord record;
                             FrameRefRecord(board, &record);
                             // Built locally and copied as bytes, because the program's buffer
                             // need not be aligned for the record.
                             std::memcpy(pOut, &record, sizeof(record));
                         } else {
                             std::memcpy(pOut, &board.attrs[nTarget].anValue[nAttribute], sizeof(uint32_t));
                         }
                         if (pcbReturned != nullptr) *pcbReturned = cbValue;
                         return kVbSuccess;
                     });
}

ZEM_RESULT ZemDrvGetAttributeType(ZEM_HANDLE hObject, uint32_t nAttribute, uint32_t* pnType, uint32_t* pcbSize,
                                  uint32_t* pnFlags) {
    return AttrEntry(VbApi::ZemDrvGetAttributeType, hObject, nAttribute,
                     [&](VbBoard& board, int nTarget, const AttrDef& def) -> ZEM_RESULT {
                         // Each output is optional; with all three null the call just tells
                         // whether the attribute exists.
                         if (pnType != nullptr) *pnType = static_cast<uint32_t>(def.nType);
                         // For text this is the size of the present value, not a fixed maximum.
                         if (pcbSize != nullptr) *pcbSize = ValueSize(board, nTarget, nAttribute, def);
                         if (pnFlags != nullptr) *pnFlags = kFlagReadable | (def.bWritable ? kFlagWritable : 0u);
                         return kVbSuccess;
                     });
}

ZEM_RESULT ZemDrvSetAttributeValueBool(ZEM_HANDLE hObject, uint32_t nAttribute, int32_t bValue) {
    return AttrEntry(VbApi::ZemDrvSetAttributeValueBool, hObject, nAttribute,
                     [&](VbBoard& board, int nTarget, const AttrDef& def) -> ZEM_RESULT {
                         // Tested before the type, so a read-only attribute reports
                         // kVbNotSupported whatever its type.
                         if (!def.bWritable) return kVbNotSupported;
                         if (def.nType != AttrType::Bool) return kVbInvalidParameter;
                         // Any nonzero value becomes 1, while the Uint32 call refuses a Bool above
                         // 1. For Burst 66 and 67 VbBurstEnable picks the slot up when it switches
                         // the device on.
                         board.attrs[nTarget].anValue[nAttribute] = bValue != 0 ? 1u : 0u;
                         return kVbSuccess;
                     });
}

ZEM_RESULT ZemDrvSetAttributeValueUint32(ZEM_HANDLE hObject, uint32_t nAttribute, uint32_t nValue) {
    return AttrEntry(VbApi::ZemDrvSetAttributeValueUint32, hObject, nAttribute,
                     [&](VbBoard& board, int nTarget, const AttrDef& def) -> ZEM_RESULT {
                         if (!def.bWritable) return kVbNotSupported;
                         // Taken into a local first, so a refused value leaves the slot as it was.
                         uint32_t nTaken = 0;
                         const bool bNumber = def.nType == AttrType::Uint32 || def.nType == AttrType::Bool;
                         if (!bNumber || !TakeValue(def, nValue, &nTaken)) return kVbInvalidParameter;
                         // The stored value may differ from the one passed: a threshold set to
                         // 1024 reads back as 1000.
                         board.attrs[nTarget].anValue[nAttribute] = nTaken;
                         return kVbSuccess;
                     });
}

}  // extern "C"
