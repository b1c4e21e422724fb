' The calibration measures of Ioskelan2 as a script reaches them, by name through the object's
' IDispatch: HydroErr's test arrays (sim 5, 7, 9, 2, 4.5, 6.7; obs 4.7, 6, 10, 2.5, 4, 6.8), each
' series with one missing value more, so that six pairs are left; default arguments left out;
' components arrays read back through a scratch container (Wine's VBScript cannot index an array of
' doubles); the flow-duration signatures on a longer series; failures with Err.Number and
' Err.Description. Ends with the marker line DONE.
Option Explicit
Dim ts, o, k, c, observed, simulated

Set ts = CreateObject("TSStore.Container")
ts.SetTimeAxis Array(0, 1, 2, 3, 4, 5, 6, 7), 0
ts.AddItem "observed", Array(4.7, 6, Empty, 10, 2.5, 4, 3, 6.8), 2
ts.AddItem "simulated", Array(5, 7, 1, 9, 2, 4.5, Empty, 6.7), 2

Set o = CreateObject("Rivurorudo.oskelan")
Set o.TSObject = ts
o.indexOfObservedTSItem = "observed"
o.indexOfSimulatedTSItem = "simulated"

WScript.Echo "pairs " & o.CountOfPairs
WScript.Echo "kge2009 " & o.KlingGuptaEfficiency(2009)
WScript.Echo "kge2012 " & o.KlingGuptaEfficiency(2012)
WScript.Echo "kge2021 " & o.KlingGuptaEfficiency(2021)
WScript.Echo "kge2009 weighted " & o.KlingGuptaEfficiency(2009, 2, 0, 0)
WScript.Echo "kge np " & o.NonParametricKlingGuptaEfficiency
WScript.Echo "rmse " & o.RootMeanSquareError
WScript.Echo "mae " & o.MeanAbsoluteError
WScript.Echo "pbias " & o.PercentBias
WScript.Echo "d " & o.IndexOfAgreement
WScript.Echo "log " & o.EfficiencyOfTransformedFlows("log")
WScript.Echo "log 0.5 " & o.EfficiencyOfTransformedFlows("log", 0.5)
WScript.Echo "sqrt 0 " & o.EfficiencyOfTransformedFlows("sqrt", 0)

Sub Components(label, numbers)
    Dim scratch, item, line, step
    Set scratch = CreateObject("TSStore.Container")
    scratch.AddItem "numbers", numbers, 2
    Set item = scratch.GetItem(1)
    line = label
    For step = 1 To item.Count
        line = line & " " & item.GetValue(step)
    Next
    WScript.Echo line
End Sub

Components "components 2009", o.KlingGuptaComponents(2009)
Components "components 2021", o.KlingGuptaComponents(2021)
Components "components np", o.NonParametricKlingGuptaComponents
Components "components log", o.TransformedFlowsComponents("log")

' The flow-duration signatures: 50 flows and their squares, shuffled.
Dim axis(49), flows(49), squares(49), fdc
For k = 0 To 49
    axis(k) = k
    flows(k) = ((k * 17) Mod 50) + 1
    squares(k) = flows(k) * flows(k)
Next
Set fdc = CreateObject("TSStore.Container")
fdc.SetTimeAxis axis, 0
fdc.AddItem "observed", flows, 2
fdc.AddItem "simulated", squares, 2
Set o.TSObject = fdc
WScript.Echo "fhv " & o.FitMeasureForHighFlowVolume
WScript.Echo "flv " & o.FitMeasureForLowFlowVolume
WScript.Echo "fms " & o.FitMeasureForMidSegmentSlope

' Failures: the number, and the description that says what is wrong. With a description, the
' script's Err.Number is the HRESULT itself (E_INVALIDARG -2147024809, not VBScript's 5).
Sub Report(label)
    WScript.Echo label & " " & Err.Number & " " & Err.Description
    Err.Clear
End Sub

Dim value, small
On Error Resume Next
value = o.KlingGuptaEfficiency(2010)
Report "form 2010"
value = o.KlingGuptaEfficiency(2012, 1, -1, 1)
Report "negative weight"
value = o.EfficiencyOfTransformedFlows("cube")
Report "transform cube"
Set small = CreateObject("TSStore.Container")
small.SetTimeAxis Array(0, 1, 2, 3), 0
small.AddItem "observed", Array(2, 2, 0, 2), 2
small.AddItem "simulated", Array(1, 2, 3), 2
small.AddItem "rising", Array(1, 2, 3, 4), 2
small.AddItem "flat", Array(2, 2, 2, 2), 2
Set o.TSObject = small
value = o.RootMeanSquareError
Report "short simulated"
o.indexOfSimulatedTSItem = "rising"
o.indexOfObservedTSItem = "flat"
value = o.KlingGuptaEfficiency(2009)
Report "constant"
o.indexOfObservedTSItem = "observed"
value = o.FitMeasureForHighFlowVolume
Report "few pairs"
value = o.EfficiencyOfTransformedFlows("log", 0)
Report "log of zero"
value = o.EfficiencyOfTransformedFlows("log")
WScript.Echo "log of zero with the default offset " & Err.Number
o.indexOfSimulatedTSItem = "no such series"
value = o.MeanAbsoluteError
Report "unknown series"
On Error GoTo 0

WScript.Echo "DONE"
