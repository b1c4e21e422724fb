' Failures arrive as script errors: Err.Number is the HRESULT, or VBScript's own number for it
' (E_INVALIDARG 5, DISP_E_BADINDEX 9). Each line shows the number and its hexadecimal form. Ends with
' the marker line DONE.
Option Explicit

Dim o, container, flat, value

Sub Report(label)
    WScript.Echo label & " " & Err.Number & " " & Hex(Err.Number)
    Err.Clear
End Sub

Set o = CreateObject("Rivurorudo.oskelan")
Set container = CreateObject("TSStore.Container")
container.SetTimeAxis Array(1, 2, 3), 0
container.AddItem "flat", Array(2, 2, 2), 2
container.AddItem "rising", Array(1, 2, 3), 2

On Error Resume Next

' Reading what was never written: E_INVALIDARG.
value = o.minThreshold
Report "unset minThreshold"
value = o.maxThreshold
Report "unset maxThreshold"
value = o.indexOfObservedTSItem
Report "unset indexOfObservedTSItem"
Set value = o.TSObject
Report "unset TSObject"

' The container refuses what does not fit: E_INVALIDARG.
container.AddItem "bad type", Array(1, 2), 9
Report "AddItem value type 9"
Set value = container.GetItem("no such item")
Report "GetItem unknown name"

' A measure's own failure: no container is E_INVALIDARG; an observed series without variance is
' E_UNEXPECTED, which arrives unchanged.
value = o.CoefficientOfEfficiency
Report "efficiency without container"
Set o.TSObject = container
o.indexOfObservedTSItem = "flat"
o.indexOfSimulatedTSItem = "rising"
value = o.CoefficientOfEfficiency
Report "efficiency of a flat series"

' A library failure passes through the measure unchanged: the simulated item is shorter, its read
' past the end gives DISP_E_BADINDEX, which VBScript reports as its own 9.
container.AddItem "short", Array(1, 2), 2
o.indexOfObservedTSItem = "rising"
o.indexOfSimulatedTSItem = "short"
value = o.CoefficientOfEfficiency
Report "efficiency with a short simulated series"

' A series without a peak above maxThreshold: E_FAIL arrives unchanged (-2147467259 80004005).
o.indexOfMainTSItem = "rising"
o.minThreshold = 0.5
o.maxThreshold = 10
value = o.FitMeasureForMagnitudeOfPeak
Report "peak fit without a peak"

' After failures the object still works.
value = o.minThreshold
Report "no error"
WScript.Echo "minThreshold " & value
WScript.Echo "DONE"
