// The analysis object's dual interface, slot by slot as server/rivurorudo.idl declares it; a host
// test proves that both agree.
#pragma once

#include "platform/com.h"
#include "tsaccess/tsaccess.h"

extern "C" const CLSID CLSID_oskelan;
extern "C" const IID IID_Ioskelan;
extern "C" const GUID LIBID_ZEDUDORUZEVir;

struct Ioskelan : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_TSObject(ITSObject** pVal) = 0;                  // id 1
    virtual HRESULT STDMETHODCALLTYPE put_TSObject(ITSObject* newVal) = 0;                 // id 1
    virtual HRESULT STDMETHODCALLTYPE get_indexOfSimulatedTSItem(VARIANT* pVal) = 0;       // id 2
    virtual HRESULT STDMETHODCALLTYPE put_indexOfSimulatedTSItem(VARIANT newVal) = 0;      // id 2
    virtual HRESULT STDMETHODCALLTYPE get_indexOfObservedTSItem(VARIANT* pVal) = 0;        // id 3
    virtual HRESULT STDMETHODCALLTYPE put_indexOfObservedTSItem(VARIANT newVal) = 0;       // id 3
    virtual HRESULT STDMETHODCALLTYPE get_minThreshold(double* pVal) = 0;                  // id 4
    virtual HRESULT STDMETHODCALLTYPE put_minThreshold(double newVal) = 0;                 // id 4
    virtual HRESULT STDMETHODCALLTYPE get_maxThreshold(double* pVal) = 0;                  // id 5
    virtual HRESULT STDMETHODCALLTYPE put_maxThreshold(double newVal) = 0;                 // id 5
    virtual HRESULT STDMETHODCALLTYPE get_indexOfMainTSItem(VARIANT* pVal) = 0;            // id 15
    virtual HRESULT STDMETHODCALLTYPE put_indexOfMainTSItem(VARIANT newVal) = 0;           // id 15
    virtual HRESULT STDMETHODCALLTYPE FitMeasureForTimeToCentroid(double* result) = 0;     // id 6
    virtual HRESULT STDMETHODCALLTYPE CentroidCoordinatesForTS(VARIANT indexTSItem, VARIANT* time,
                                                               double* value) = 0;         // id 7
    virtual HRESULT STDMETHODCALLTYPE CoefficientOfEfficiency(double* result) = 0;         // id 8
    virtual HRESULT STDMETHODCALLTYPE CoefficientOfDetermination(double* result) = 0;      // id 9
    virtual HRESULT STDMETHODCALLTYPE FitMeasureForVolume(double* result) = 0;             // id 10
    virtual HRESULT STDMETHODCALLTYPE FitMeasureForMagnitudeOfPeak(VARIANT* result) = 0;   // id 11
    virtual HRESULT STDMETHODCALLTYPE FitMeasureForTimeToPeak(VARIANT* result) = 0;        // id 12
    virtual HRESULT STDMETHODCALLTYPE SlopeOfTSRisingLimb(VARIANT indexTSItem, double* firstSlope,
                                                          double* secondSlope) = 0;        // id 13
    virtual HRESULT STDMETHODCALLTYPE SlopeOfTSFallingLimb(VARIANT indexTSItem, double* firstSlope,
                                                           double* secondSlope) = 0;       // id 14
    virtual HRESULT STDMETHODCALLTYPE PeakValues(VARIANT indexTSItem, VARIANT* PeakValues,
                                                 VARIANT* peakTimes) = 0;                  // id 16
    virtual HRESULT STDMETHODCALLTYPE PeakValuePairs(VARIANT* mainTSItemPeakValues, VARIANT* secondTSItemPeakValues,
                                                     VARIANT* mainTSItemPeakTimes) = 0;    // id 17

protected:
    ~Ioskelan() = default;
};
