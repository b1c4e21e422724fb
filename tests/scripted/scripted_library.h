// A scripted time-series library for tests: it serves any records and type codes, fails any chosen
// call with any code, and counts every call and every reference that it hands out and gets back.
// The product library (tsstore) stays strict; this one does what a test tells it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx.h"
#include "tsaccess/tsaccess.h"

namespace scripted {

enum class Op {
    GetTimeAxis,
    GetItem,
    GetItemInfo,
    GetValueType,
    GetItemTime,
    GetValue,
    GetCount,
    GetTimeType,
    GetTime,
    // The further operations of the interfaces: an item's Name and Count, the container's ItemCount.
    Name,
    Count,
    ItemCount,
    // The optional block reads, when the library offers them.
    ReadValues,
    ReadTimes,
    ViewValues,
    ViewTimes,
};
const char* OpName(Op op);

// Makes a record with the given tag whose data area holds the given 8 bytes.
VARIANT RawRecord(VARTYPE tag, unsigned long long dataBits);
// Makes the record that a strict library serves for a value of the given ValueType (TSValueFloat to
// TSValueUInt16).
VARIANT ValueRecord(double value, LONG valueType);

class ScriptedLibrary {
public:
    ScriptedLibrary();
    ~ScriptedLibrary();
    ScriptedLibrary(const ScriptedLibrary&) = delete;
    ScriptedLibrary& operator=(const ScriptedLibrary&) = delete;

    // ---- building ----
    // The axis: GetTime(i) serves times[i-1] tagged VT_R8 (VT_DATE for time types 3 and 4);
    // GetCount gives times.size() unless setCount says otherwise.
    void setTimeAxis(const std::vector<double>& times, LONG timeType = TSTimeNumber);
    void setTimeRecords(const std::vector<VARIANT>& records, LONG timeType);
    void setCount(LONG count);
    // An item whose GetValue(i) serves values[i-1] as ValueRecord(value, valueType). Its 1-based
    // index is its position of addition; GetItemTime serves VT_R8 0 unless setItemTime says otherwise.
    void addItem(const std::string& name, const std::vector<double>& values, LONG valueType = TSValueDouble);
    void addItemRecords(const std::string& name, const std::vector<VARIANT>& records, LONG valueType);
    void setItemTime(const std::string& name, const VARIANT& record);

    // How items and the axis can be read: value by value only; also in copied blocks (they offer
    // ITSValueBlocks and ITSTimeBlocks, whose views they refuse); or also through views of their
    // decoded doubles. A new library reads as readingByDefault says, which the unit-test program
    // sets from its command line, so that the same cases run on every reading path.
    enum class Reading { ValueByValue, Blocks, Views };
    void offerReading(Reading reading) { reading_ = reading; }
    void offerBlocks(bool offered) { reading_ = offered ? Reading::Blocks : Reading::ValueByValue; }
    bool offersBlocks() const { return reading_ != Reading::ValueByValue; }
    bool offersViews() const { return reading_ == Reading::Views; }
    static Reading readingByDefault;

    // ---- faults ----
    // Makes matching calls fail with code. item: "" for any item (ignored for container and axis
    // operations); step: 0 for any step (GetValue, GetTime only); occurrence: 0 for every matching
    // call, n for the n-th matching call only (counted from 1). A fault of GetValue or GetTime also
    // stops a block read at that step, with that code: on the block path each step that a block
    // serves counts as one read of it. A fault of ReadValues or ReadTimes fails the block call
    // itself, serving nothing (step: the block's first step). A view ends before the first step
    // that any fault of GetValue (GetTime) names; a fault of ViewValues or ViewTimes refuses it.
    void fail(Op op, HRESULT code, const std::string& item = "", LONG step = 0, int occurrence = 0);
    // Makes matching calls (as for fail) throw std::bad_alloc, as a library would that ran out of
    // memory in a build where that escapes, or (outOfMemory false) std::runtime_error: for testing
    // the component's exception barriers. Reads (GetValue, GetTime and the block reads) must not
    // be made to throw: the component takes library reads not to throw, as COM calls do not.
    void throwOn(Op op, const std::string& item = "", LONG step = 0, int occurrence = 0, bool outOfMemory = true);
    // Makes the callNumber-th call of any operation fail with code, counted from 1 since the last
    // clearTrace (0: none).
    void failCall(int callNumber, HRESULT code);

    // ---- observation ----
    // Number of calls of op (on the named item, "" for all).
    int calls(Op op, const std::string& item = "") const;
    // Number of calls of every operation since the last clearTrace.
    int callsMade() const { return callsMade_; }
    // Every call in order, as "GetValue(observed,3)", "GetItem(2)", "GetTime(1)".
    const std::vector<std::string>& trace() const { return trace_; }
    void clearTrace();
    // References handed out to callers (container, items, axis) and not yet given back.
    long outstandingReferences() const;
    // The module state that was current on the thread during each call, in call order.
    const std::vector<AFX_MODULE_STATE*>& moduleStatesSeen() const { return moduleStates_; }
    // The type tag of the selector VARIANT that each GetItem received, in call order.
    const std::vector<VARTYPE>& selectorTagsSeen() const { return selectorTags_; }

    // The container. The library keeps its own reference; this pointer is borrowed.
    ITSObject* container() const;

    // ---- used by the scripted objects ----
    // A read below step 1 or past the last step fails with DISP_E_BADINDEX; an unknown selector
    // with E_INVALIDARG.
    struct Item;
    void noteSelectorTag(VARTYPE tag);
    HRESULT enter(Op op, const std::string& item, LONG step, const std::string& detail);
    // The code of the first fault that applies to one more read of step (S_OK for none), counting
    // it as that fault's occurrence; a throwing fault throws.
    HRESULT stepFault(Op op, const std::string& item, LONG step);
    // The first step from first on that a fault of op names (for item, or any), or 0 for none.
    LONG firstFaultedStep(Op op, const std::string& item, LONG first) const;
    const Item* findItem(const VARIANT& selector);
    HRESULT serveValue(const Item& item, LONG step, VARIANT* record);
    HRESULT serveTime(LONG step, VARIANT* record) const;
    LONG timeType_ = 0;
    LONG count_ = 0;
    bool countSet_ = false;
    std::vector<VARIANT> times_;
    std::vector<double> viewedTimes_;  // the decoded times, made for the first view
    std::vector<std::unique_ptr<Item>> items_;
    long handedOut_ = 0;
    long givenBack_ = 0;
    Reading reading_ = readingByDefault;

private:
    struct Fault {
        Op op;
        HRESULT code;
        std::string item;
        LONG step;
        int occurrence;
        int seen;
        bool throws;
        bool outOfMemory;
    };
    std::vector<Fault> faults_;
    int callsMade_ = 0;
    int failingCall_ = 0;
    HRESULT failingCallCode_ = S_OK;
    std::map<std::pair<int, std::string>, int> calls_;
    std::vector<std::string> trace_;
    std::vector<AFX_MODULE_STATE*> moduleStates_;
    std::vector<VARTYPE> selectorTags_;
    struct Objects;
    std::unique_ptr<Objects> objects_;
};

}  // namespace scripted
