/*
 * Plays a COM library with one time axis and a list of items for tests: it answers from records
 * that a test has set up, and fails or throws where the test asked for it. A test fills the
 * ScriptedLibrary first and then hands out container(), from which the axis and the items are
 * reached. The traced methods go through enter, which logs the call and looks for a fault, before
 * they take data from the library. Single reads give the stored records as they are, block reads
 * copy decoded doubles, and views lend a pointer into a decoded copy. The COM objects belong to
 * the library and refer back to it, so it must outlive whoever still holds one of them.
 */
#include "tests/scripted/scripted_library.h"

#include "platform/result.h"
#include "tests/support/allocations.h"
#include "tsaccess/records.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace scripted {

// One item's data. ScriptedItem keeps a reference to it, so its address must not change;
// addItemRecords therefore puts it on the heap and moves just the pointer to it.
struct ScriptedLibrary::Item {
    std::string name;
    LONG valueType;
    std::vector<VARIANT> records;
    std::vector<double> viewed;  // the decoded values, made for the first view
    VARIANT itemTime;
    // Not owned here: the object lives in Objects::items, and GetItem adds a reference before
    // handing it out.
    ITSItem* object = nullptr;
};

namespace {

// Shared by serveValue, serveTime and ServeView, so that a step out of range gives the same code
// for single reads, blocks and views.
constexpr HRESULT outOfRange = DISP_E_BADINDEX;

// Every call of the scripted objects keeps its own allocations (the trace, the counts) out of the
// allocations that a test counts.
#define SCRIPTED_CALL() const UncountedAllocations uncountedAllocations_

// Cuts each UTF-16 unit down to a char, so only ASCII names come through unchanged; U+0160, for
// example, turns into 0x60. findItem compares the result with the item names.
std::string Utf16ToAscii(const OLECHAR* text, UINT length)
{
    std::string result;
    for (UINT i = 0; i < length; ++i)
        result += static_cast<char>(text[i]);
    return result;
}

// Reference counting shared by the three scripted objects: every AddRef and Release is counted.
template <class Interface>
class Counted : public Interface {
public:
    // Keeps the IID by reference, so it must outlive the object, as the global IID constants
    // passed by the derived classes do.
    Counted(ScriptedLibrary& library, const IID& iid) : library_(library), iid_(iid) {}
    virtual ~Counted() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown, IDispatch and the object's own interface all get the same pointer, which keeps
        // the COM rule that an object has one identity. Other block interfaces are answered by the
        // derived classes before they call this.
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, iid_))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        // Adds to a total over all objects of the library, next to this object's own count;
        // outstandingReferences compares that total with the one kept by Release.
        ++library_.handedOut_;
        return ++count_;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++library_.givenBack_;
        return --count_;  // the library's own reference keeps the object; it is deleted with the library
    }
    // The IDispatch part is only a stub: late-bound calls are refused, so callers have to use the
    // interface methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // Includes the library's own reference, so 1 means that nobody else holds the object.
    ULONG count() const { return count_; }

protected:
    ScriptedLibrary& library_;

private:
    const IID& iid_;
    ULONG count_ = 1;
};

// Serves a block of steps first.. one by one through serve, each checked against the faults of
// readOp as one read of that step, and stops at the first that fails.
template <class Serve>
HRESULT ServeBlock(ScriptedLibrary& library, Op readOp, const std::string& item, LONG first, LONG count,
                   double* out, LONG* served, Serve serve)
{
    if (!out || !served)
        return E_POINTER;
    *served = 0;
    // Checked after *served is cleared, so a refused count still reports zero steps served.
    if (count < 1)
        return E_INVALIDARG;
    // Counts in long long because first + count may exceed the range of LONG, and the loop would
    // then overflow. With 5 records, first 4 and count 4, steps 4 and 5 are served, step 6 gives
    // DISP_E_BADINDEX and *served stays at 2.
    for (long long step = first; step < static_cast<long long>(first) + count; ++step) {
        // The fault is looked up before the data is served, so it wins over a range error. This
        // does not go through enter: a block leaves one entry in the trace, however many steps it
        // reads.
        RETURN_IF_FAILED(library.stepFault(readOp, item, LONG(step)));
        RETURN_IF_FAILED(serve(LONG(step), &out[*served]));
        // Raised only after a step succeeded, so on failure it tells how many leading elements of
        // out are valid.
        ++*served;
    }
    return S_OK;
}

// A view of decoded doubles from first: up to the end, or to the first step that a read fault
// names; the code of GetValue (GetTime) for a first step past the end, and E_NOTIMPL (read it
// another way) for a first step that a fault names.
HRESULT ServeView(ScriptedLibrary& library, Op readOp, const std::string& item, const std::vector<double>& decoded,
                  LONG first, const double** out, LONG* available)
{
    if (!out || !available)
        return E_POINTER;
    *out = nullptr;
    *available = 0;
    if (first < 1 || first > LONG(decoded.size()))
        return outOfRange;
    // Only looks at the faults and does not count as a read, so asking for a view does not use up
    // a fault set for a certain occurrence.
    const LONG faulted = library.firstFaultedStep(readOp, item, first);
    const LONG end = faulted ? faulted : LONG(decoded.size()) + 1;
    // A fault for any step is reported as first itself and so ends up here too. With ten values,
    // first 3 and a fault on step 7, the view instead starts at element 2 and covers the 4 steps 3
    // to 6.
    if (end == first)
        return E_NOTIMPL;  // no view of a faulted step: the caller reads it another way
    *out = decoded.data() + (first - 1);
    *available = end - first;
    return S_OK;
}

// Has two COM bases but one reference count: the AddRef and Release below override those of both
// bases and forward to Counted.
class ScriptedAxis final : public Counted<ITSTimeAxis>, public ITSTimeBlocks {
public:
    explicit ScriptedAxis(ScriptedLibrary& library) : Counted(library, IID_ITSTimeAxis) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // The block interface is offered only when the library says so; otherwise the request
        // falls through to Counted, which refuses it. A null object also goes there and gets
        // E_POINTER.
        if (object && IsEqualIID(iid, IID_ITSTimeBlocks) && library_.offersBlocks()) {
            AddRef();
            *object = static_cast<ITSTimeBlocks*>(this);
            return S_OK;
        }
        return Counted::QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Counted::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Counted::Release(); }

    HRESULT STDMETHODCALLTYPE ViewTimes(LONG first, const double** times, LONG* available) override
    {
        SCRIPTED_CALL();
        // Returns before enter, so a view that is not offered leaves no trace and does not advance
        // the call number that failCall waits for.
        if (!library_.offersViews())
            return E_NOTIMPL;
        RETURN_IF_FAILED(library_.enter(Op::ViewTimes, "", first, std::to_string(first)));
        // Decoded once and then left alone, so pointers already lent stay valid while the library
        // lives. The times must therefore be set before the first view.
        if (library_.viewedTimes_.empty())
            for (const VARIANT& record : library_.times_)
                library_.viewedTimes_.push_back(TimeAsDouble(record, library_.timeType_));
        return ServeView(library_, Op::GetTime, "", library_.viewedTimes_, first, times, available);
    }
    HRESULT STDMETHODCALLTYPE ReadTimes(LONG first, LONG count, double* times, LONG* served) override
    {
        SCRIPTED_CALL();
        // Cleared before enter, so a fault on the block call itself also reports nothing served. A
        // null pointer is let through here and refused by ServeBlock.
        if (served)
            *served = 0;
        RETURN_IF_FAILED(library_.enter(Op::ReadTimes, "", first, std::to_string(first) + "," + std::to_string(count)));
        return ServeBlock(library_, Op::GetTime, "", first, count, times, served, [this](LONG step, double* time) {
            VARIANT record;
            // Returns from the lambda, not from ReadTimes; ServeBlock then stops with that code.
            // The record needs no initialisation because it is read only after serveTime has
            // filled it.
            RETURN_IF_FAILED(library_.serveTime(step, &record));
            *time = TimeAsDouble(record, library_.timeType_);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override
    {
        SCRIPTED_CALL();
        // Comes before the pointer check, here and in the other traced getters, so a call with a
        // null pointer is still logged and a scripted fault wins over E_POINTER.
        RETURN_IF_FAILED(library_.enter(Op::GetCount, "", 0, ""));
        if (!count)
            return E_POINTER;
        *count = library_.countSet_ ? library_.count_ : LONG(library_.times_.size());
        // A count given by setCount may differ from the number of records; serveTime goes on
        // checking steps against the real records.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTimeType(LONG* timeType) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::GetTimeType, "", 0, ""));
        if (!timeType)
            return E_POINTER;
        *timeType = library_.timeType_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTime(LONG step, VARIANT* time) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::GetTime, "", step, std::to_string(step)));
        return library_.serveTime(step, time);
    }

};

// Built like ScriptedAxis: one count behind two COM bases, with the values coming from the Item it
// refers to.
class ScriptedItem final : public Counted<ITSItem>, public ITSValueBlocks {
public:
    ScriptedItem(ScriptedLibrary& library, ScriptedLibrary::Item& item) : Counted(library, IID_ITSItem), item_(item) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object && IsEqualIID(iid, IID_ITSValueBlocks) && library_.offersBlocks()) {
            AddRef();
            *object = static_cast<ITSValueBlocks*>(this);
            return S_OK;
        }
        return Counted::QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Counted::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Counted::Release(); }

    HRESULT STDMETHODCALLTYPE ViewValues(LONG first, const double** values, LONG* available) override
    {
        SCRIPTED_CALL();
        if (!library_.offersViews())
            return E_NOTIMPL;
        RETURN_IF_FAILED(library_.enter(Op::ViewValues, item_.name, first, item_.name + "," + std::to_string(first)));
        // Decoded with the item's declared value type on the first view and kept in the Item,
        // which owns the memory that callers look into.
        if (item_.viewed.empty())
            for (const VARIANT& record : item_.records)
                item_.viewed.push_back(ValueAsDouble(record, item_.valueType));
        return ServeView(library_, Op::GetValue, item_.name, item_.viewed, first, values, available);
    }
    HRESULT STDMETHODCALLTYPE ReadValues(LONG first, LONG count, double* values, LONG* served) override
    {
        SCRIPTED_CALL();
        if (served)
            *served = 0;
        // Faults set for ReadValues are matched here against first, as one call; those set for
        // GetValue are matched in ServeBlock, step by step.
        RETURN_IF_FAILED(library_.enter(Op::ReadValues, item_.name, first,
                                 item_.name + "," + std::to_string(first) + "," + std::to_string(count)));
        return ServeBlock(library_, Op::GetValue, item_.name, first, count, values, served,
                          [this](LONG step, double* value) {
                              VARIANT record;
                              RETURN_IF_FAILED(library_.serveValue(item_, step, &record));
                              *value = ValueAsDouble(record, item_.valueType);
                              return S_OK;
                          });
    }

    HRESULT STDMETHODCALLTYPE GetItemInfo(LONG* info) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::GetItemInfo, item_.name, 0, item_.name));
        if (!info)
            return E_POINTER;
        *info = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueType(LONG* valueType) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::GetValueType, item_.name, 0, item_.name));
        if (!valueType)
            return E_POINTER;
        *valueType = item_.valueType;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemTime(VARIANT* time) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::GetItemTime, item_.name, 0, item_.name));
        if (!time)
            return E_POINTER;
        *time = item_.itemTime;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(LONG step, VARIANT* value) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::GetValue, item_.name, step, item_.name + "," + std::to_string(step)));
        return library_.serveValue(item_, step, value);
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::Name, item_.name, 0, item_.name));
        if (!name)
            return E_POINTER;
        *name = nullptr;
        // The name is not served even without a fault: the call is logged, the pointer is nulled
        // and the caller has to do without it.
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::Count, item_.name, 0, item_.name));
        if (!count)
            return E_POINTER;
        *count = LONG(item_.records.size());
        return S_OK;
    }

private:
    ScriptedLibrary::Item& item_;
};

class ScriptedContainer final : public Counted<ITSObject> {
public:
    // Takes the axis without adding a reference, so outstandingReferences counts only what callers
    // took. The axis must live as long as the container, which Objects ensures by owning both.
    ScriptedContainer(ScriptedLibrary& library, ITSTimeAxis* axis) : Counted(library, IID_ITSObject), axis_(axis) {}

    HRESULT STDMETHODCALLTYPE GetTimeAxis(ITSTimeAxis** timeAxis) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::GetTimeAxis, "", 0, ""));
        if (!timeAxis)
            return E_POINTER;
        axis_->AddRef();
        *timeAxis = axis_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItem(VARIANT selector, ITSItem** item) override;
    // The calls that would change the container are refused without enter, so they appear in no
    // trace and no fault can be set off by them.
    HRESULT STDMETHODCALLTYPE SetTimeAxis(VARIANT, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddItem(BSTR, VARIANT, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetItemTime(VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadCsv(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ItemCount(LONG* count) override
    {
        SCRIPTED_CALL();
        RETURN_IF_FAILED(library_.enter(Op::ItemCount, "", 0, ""));
        if (!count)
            return E_POINTER;
        *count = LONG(library_.items_.size());
        return S_OK;
    }

private:
    ITSTimeAxis* axis_;
};

// What a selector says, read through any reference: an index (1-based) or a name.
bool ReadSelector(const VARIANT& selector, long long* index, std::string* name)
{
    const VARIANT* value = &selector;
    // Unwraps one level only: a reference to a VARIANT that itself refers to another VARIANT ends
    // in the default case below and is refused.
    if (value->vt == (VT_BYREF | VT_VARIANT)) {
        if (!value->pvarVal)
            return false;
        value = value->pvarVal;
    }
    const bool byReference = value->vt & VT_BYREF;
    if (byReference && !value->byref)
        return false;
    // The members of the VARIANT union start at the same address, so the address of llVal serves
    // for a value of any type stored in place.
    const void* data = byReference ? value->byref : static_cast<const void*>(&value->llVal);
    // The argument only supplies the type, and with it the size and sign of what is read: a byte
    // 0xFF gives -1 as int8_t and 255 as uint8_t. Copying with memcpy avoids alignment and
    // aliasing trouble with a caller's pointer.
    auto read = [data](auto typed) {
        std::memcpy(&typed, data, sizeof typed);
        return static_cast<long long>(typed);
    };
    switch (value->vt & ~VT_BYREF) {
    case VT_I1: *index = read(int8_t{}); return true;
    case VT_UI1: *index = read(uint8_t{}); return true;
    case VT_I2: *index = read(int16_t{}); return true;
    case VT_UI2: *index = read(uint16_t{}); return true;
    case VT_I4:
    case VT_INT: *index = read(int32_t{}); return true;
    case VT_UI4:
    case VT_UINT: *index = read(uint32_t{}); return true;
    case VT_I8: *index = read(int64_t{}); return true;
    // Values above the range of long long come out negative, and findItem then rejects them as an
    // index.
    case VT_UI8: *index = read(uint64_t{}); return true;
    // The index is set to 0 to say that the name counts, which works because items are numbered
    // from 1. A null BSTR is read as an empty name, as COM treats it.
    case VT_BSTR: {
        BSTR text;
        std::memcpy(&text, data, sizeof text);
        *index = 0;
        *name = text ? Utf16ToAscii(text, SysStringLen(text)) : std::string();
        return true;
    }
    default:
        return false;
    }
}

// The form of a selector in the trace: an index 3 is written as 3, a name as 'abc' in quotes, and
// a selector that cannot be read as a question mark.
std::string SelectorText(const VARIANT& selector)
{
    long long index = 0;
    std::string name;
    if (!ReadSelector(selector, &index, &name))
        return "?";
    return index ? std::to_string(index) : "'" + name + "'";
}

// Defined outside the class because it needs ReadSelector and SelectorText, which come after it.
HRESULT ScriptedContainer::GetItem(VARIANT selector, ITSItem** item)
{
    SCRIPTED_CALL();
    // Notes the tag as passed, with VT_BYREF still in it, and before enter, so it is kept even
    // when the call is made to fail.
    library_.noteSelectorTag(selector.vt);
    RETURN_IF_FAILED(library_.enter(Op::GetItem, "", 0, SelectorText(selector)));
    if (!item)
        return E_POINTER;
    *item = nullptr;
    const ScriptedLibrary::Item* found = library_.findItem(selector);
    if (!found)
        return E_INVALIDARG;
    // The reference belongs to the caller, who has to release it; the library's own one is not
    // given away.
    found->object->AddRef();
    *item = found->object;
    return S_OK;
}

}  // namespace

// Owns the COM objects. The axis is declared before the container so that it is built first, since
// the container is given its address.
struct ScriptedLibrary::Objects {
    explicit Objects(ScriptedLibrary& library) : axis(library), container(library, &axis) {}
    ScriptedAxis axis;
    ScriptedContainer container;
    std::vector<std::unique_ptr<ScriptedItem>> items;
};

// Gives the name that enter writes at the start of a trace entry; a value outside the listed ones
// gives a question mark.
const char* OpName(Op op)
{
    switch (op) {
    case Op::GetTimeAxis: return "GetTimeAxis";
    case Op::GetItem: return "GetItem";
    case Op::GetItemInfo: return "GetItemInfo";
    case Op::GetValueType: return "GetValueType";
    case Op::GetItemTime: return "GetItemTime";
    case Op::GetValue: return "GetValue";
    case Op::GetCount: return "GetCount";
    case Op::GetTimeType: return "GetTimeType";
    case Op::GetTime: return "GetTime";
    case Op::Name: return "Name";
    case Op::Count: return "Count";
    case Op::ItemCount: return "ItemCount";
    case Op::ReadValues: return "ReadValues";
    case Op::ReadTimes: return "ReadTimes";
    case Op::ViewValues: return "ViewValues";
    case Op::ViewTimes: return "ViewTimes";
    }
    return "?";
}

// Sets the tag and the eight data bytes independently, without any check that they fit together,
// so a test can build records that ValueRecord would not produce.
VARIANT RawRecord(VARTYPE tag, unsigned long long dataBits)
{
    VARIANT record;
    VariantInit(&record);
    record.vt = tag;
    std::memcpy(&record.llVal, &dataBits, sizeof dataBits);
    return record;
}

// Stores the value in the form of its type. Integer types drop the fraction, so 2.7 as
// TSValueInt32 becomes 2, and the value must fit the type, because converting a double out of
// range is undefined in C++.
VARIANT ValueRecord(double value, LONG valueType)
{
    VARIANT record;
    VariantInit(&record);
    switch (valueType) {
    case TSValueFloat: record.vt = VT_R4; record.fltVal = static_cast<float>(value); break;
    case TSValueDouble: record.vt = VT_R8; record.dblVal = value; break;
    case TSValueInt8: record.vt = VT_I1; record.cVal = static_cast<CHAR>(value); break;
    case TSValueInt32: record.vt = VT_I4; record.lVal = static_cast<LONG>(value); break;
    case TSValueUInt32: record.vt = VT_UI4; record.ulVal = static_cast<ULONG>(value); break;
    case TSValueInt16: record.vt = VT_I2; record.iVal = static_cast<SHORT>(value); break;
    case TSValueUInt16: record.vt = VT_UI2; record.uiVal = static_cast<USHORT>(value); break;
    default: record.vt = VT_R8; record.dblVal = value; break;  // an odd type code: serve the double
    }
    return record;
}

// The objects receive a library that is still being built, so their constructors may store the
// reference but must not call into it.
ScriptedLibrary::ScriptedLibrary() : objects_(std::make_unique<Objects>(*this)) {}

// Defined here rather than in the class because destroying objects_ needs the complete type
// Objects.
ScriptedLibrary::~ScriptedLibrary() = default;

void ScriptedLibrary::setTimeAxis(const std::vector<double>& times, LONG timeType)
{
    std::vector<VARIANT> records;
    for (double time : times) {
        // VT_DATE and VT_R8 both hold a double in the same place, so writing dblVal below is right
        // for either tag.
        VARIANT record = RawRecord(IsDateTimeType(timeType) ? VT_DATE : VT_R8, 0);
        record.dblVal = time;
        records.push_back(record);
    }
    setTimeRecords(records, timeType);
}

void ScriptedLibrary::setTimeRecords(const std::vector<VARIANT>& records, LONG timeType)
{
    times_ = records;
    timeType_ = timeType;
}

void ScriptedLibrary::setCount(LONG count)
{
    count_ = count;
    countSet_ = true;
}

void ScriptedLibrary::addItem(const std::string& name, const std::vector<double>& values, LONG valueType)
{
    std::vector<VARIANT> records;
    for (double value : values)
        records.push_back(ValueRecord(value, valueType));
    addItemRecords(name, records, valueType);
}

// Items are numbered in the order they are added, starting at 1. Names are not checked for
// duplicates: a lookup by name finds the first one, while setItemTime changes them all.
void ScriptedLibrary::addItemRecords(const std::string& name, const std::vector<VARIANT>& records, LONG valueType)
{
    auto item = std::make_unique<Item>();
    item->name = name;
    item->valueType = valueType;
    item->records = records;
    item->itemTime = RawRecord(VT_R8, 0);
    auto object = std::make_unique<ScriptedItem>(*this, *item);
    item->object = object.get();
    objects_->items.push_back(std::move(object));
    items_.push_back(std::move(item));
}

// A name that no item has is ignored without a sign.
void ScriptedLibrary::setItemTime(const std::string& name, const VARIANT& record)
{
    for (auto& item : items_)
        if (item->name == name)
            item->itemTime = record;
}

// An empty item, step 0 and occurrence 0 each mean any. Faults are tried in the order they were
// added, and the first that fits decides the call.
void ScriptedLibrary::fail(Op op, HRESULT code, const std::string& item, LONG step, int occurrence)
{
    faults_.push_back(Fault{op, code, item, step, occurrence, 0, false, false});
}

// The code stored here is not returned, since stepFault throws before it gets to it:
// std::bad_alloc with outOfMemory, otherwise std::runtime_error.
void ScriptedLibrary::throwOn(Op op, const std::string& item, LONG step, int occurrence, bool outOfMemory)
{
    faults_.push_back(Fault{op, E_OUTOFMEMORY, item, step, occurrence, 0, true, outOfMemory});
}

// Calls are counted from 1 over all operations since the last clearTrace, so failCall(1) right
// after it hits the next traced call. A later failCall replaces this one.
void ScriptedLibrary::failCall(int callNumber, HRESULT code)
{
    failingCall_ = callNumber;
    failingCallCode_ = code;
}

// Without an item the counts of all items are added up. A block or a view counts as one call of
// its own operation, not as calls of GetValue or GetTime.
int ScriptedLibrary::calls(Op op, const std::string& item) const
{
    int total = 0;
    for (const auto& [key, count] : calls_)
        if (key.first == int(op) && (item.empty() || key.second == item))
            total += count;
    return total;
}

// Restarts the call numbering too. Faults, the matches they have already counted and the reference
// totals are kept.
void ScriptedLibrary::clearTrace()
{
    callsMade_ = 0;
    trace_.clear();
    calls_.clear();
    moduleStates_.clear();
    selectorTags_.clear();
}

// Zero when callers have released all they took; the library's own references are not part of
// either total.
long ScriptedLibrary::outstandingReferences() const { return handedOut_ - givenBack_; }

// Adds no reference, so a caller that will release the pointer must call AddRef first.
ITSObject* ScriptedLibrary::container() const { return &objects_->container; }

void ScriptedLibrary::noteSelectorTag(VARTYPE tag) { selectorTags_.push_back(tag); }

HRESULT ScriptedLibrary::enter(Op op, const std::string& item, LONG step, const std::string& detail)
{
    trace_.push_back(std::string(OpName(op)) + "(" + detail + ")");
    ++calls_[{int(op), item}];
    // The MFC module state in force when the call arrives. One is stored per call, so entry n here
    // belongs to entry n of the trace.
    moduleStates_.push_back(AfxGetModuleState());
    // The call has been logged by now, so a failing call is visible in the trace. This failure
    // comes before the faults, which do not count the call as a match.
    if (++callsMade_ == failingCall_)
        return failingCallCode_;
    return stepFault(op, item, step);
}

// Shared by enter and ServeBlock, so single reads and block reads advance the same counters of a
// GetValue or GetTime fault.
HRESULT ScriptedLibrary::stepFault(Op op, const std::string& item, LONG step)
{
    for (Fault& fault : faults_) {
        if (fault.op != op || (!fault.item.empty() && fault.item != item) || (fault.step != 0 && fault.step != step))
            continue;
        // Counts each match, including those that pass. With occurrence 2 on step 5, the first
        // read of step 5 passes, the second fails and the third passes again. Faults further down
        // the list do not count a call that an earlier one has ended.
        ++fault.seen;
        if (fault.occurrence != 0 && fault.occurrence != fault.seen)
            continue;
        if (fault.throws && fault.outOfMemory)
            throw std::bad_alloc();
        if (fault.throws)
            throw std::runtime_error("scripted failure");
        return fault.code;
    }
    return S_OK;
}

// Static, so a test that changes it changes it for the whole process until it is set back.
ScriptedLibrary::Reading ScriptedLibrary::readingByDefault = ScriptedLibrary::Reading::ValueByValue;

// Returns 0 when no fault applies, which is free for this because steps start at 1. The occurrence
// is ignored: a fault meant for the second read ends a view as well.
LONG ScriptedLibrary::firstFaultedStep(Op op, const std::string& item, LONG first) const
{
    LONG faulted = 0;
    for (const Fault& fault : faults_) {
        if (fault.op != op || (!fault.item.empty() && fault.item != item))
            continue;
        const LONG step = fault.step == 0 ? first : fault.step;
        // Keeps the lowest step not before first: with first 4 and faults on steps 2, 9 and 6 the
        // answer is 6.
        if (step >= first && (faulted == 0 || step < faulted))
            faulted = step;
    }
    return faulted;
}

const ScriptedLibrary::Item* ScriptedLibrary::findItem(const VARIANT& selector)
{
    long long index = 0;
    std::string name;
    if (!ReadSelector(selector, &index, &name))
        return nullptr;
    // An index is checked in long long before it is narrowed. With three items, 3 gives items_[2],
    // while 4 and -1 give null, which GetItem turns into E_INVALIDARG.
    if (index != 0)
        return index >= 1 && index <= static_cast<long long>(items_.size()) ? items_[size_t(index - 1)].get() : nullptr;
    for (const auto& item : items_)
        if (item->name == name)
            return item.get();
    return nullptr;
}

// Neither logs nor looks for faults; the callers have done that through enter or ServeBlock. Step
// 1 is records[0], and the record is copied with its tag as it stands, even if that differs from
// the item's value type.
HRESULT ScriptedLibrary::serveValue(const Item& item, LONG step, VARIANT* record)
{
    if (!record)
        return E_POINTER;
    if (step < 1 || step > LONG(item.records.size()))
        return outOfRange;
    *record = item.records[size_t(step - 1)];
    return S_OK;
}

// The counterpart of serveValue for the axis, with the same order of checks: null pointer first,
// then the range of steps.
HRESULT ScriptedLibrary::serveTime(LONG step, VARIANT* record) const
{
    if (!record)
        return E_POINTER;
    if (step < 1 || step > LONG(times_.size()))
        return outOfRange;
    *record = times_[size_t(step - 1)];
    return S_OK;
}

}  // namespace scripted
