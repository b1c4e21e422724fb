' The peak methods as a script uses them: arrays walked with LBound and UBound, time elements typed
' as the library's records (Date on a date axis), the pairs led by either series, the peak fits,
' and a second call with the same variables. Ends with the marker line DONE.
'
' Wine's VBScript walks only arrays of VARIANTs: for the arrays of doubles (VarType 8197) its
' LBound, UBound and indexing answer 445. Numbers() reads those through a scratch container, which
' takes any array of numbers; the time arrays (8204) are walked directly.
Option Explicit
Dim ts, o, values, times, mainValues, secondValues, mainTimes, k, line

Function Numbers(doubles)
    Dim scratch, item, i, text
    Set scratch = CreateObject("TSStore.Container")
    scratch.AddItem "numbers", doubles, 2
    Set item = scratch.GetItem(1)
    text = VarType(doubles) & " [" & item.Count & "]"
    For i = 1 To item.Count
        text = text & " " & item.GetValue(i)
    Next
    Numbers = text
End Function

Function Joined(items)
    Dim i, text
    text = "[" & LBound(items) & ".." & UBound(items) & "]"
    For i = LBound(items) To UBound(items)
        text = text & " " & items(i)
    Next
    Joined = text
End Function

Function Kinds(items)
    Dim i, text
    For i = LBound(items) To UBound(items)
        text = text & " " & TypeName(items(i))
    Next
    Kinds = Trim(text)
End Function

Set ts = CreateObject("TSStore.Container")
ts.SetTimeAxis Array(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 0
ts.AddItem "observed", Array(0, 2, 5, 4, 6, 2, 0.5, 4, 4, 1, 0), 2
ts.AddItem "simulated", Array(0, 2, 4, 5, 3.5, 1.5, 0.5, 2, 5, 2, 0), 2
ts.AddItem "flat", Array(0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0), 2

Set o = CreateObject("Rivurorudo.oskelan")
Set o.TSObject = ts
o.indexOfObservedTSItem = "observed"
o.indexOfSimulatedTSItem = "simulated"
o.indexOfMainTSItem = "observed"
o.minThreshold = 1
o.maxThreshold = 3

o.PeakValues "observed", values, times
WScript.Echo "observed peaks " & Numbers(values) & " at " & VarType(times) & " " & Joined(times) & " " & Kinds(times)
' The same variables again: the first arrays are replaced.
o.PeakValues 2, values, times
WScript.Echo "simulated peaks " & Numbers(values) & " at " & Joined(times)
o.PeakValues "flat", values, times
WScript.Echo "flat peaks " & Numbers(values) & " at " & Joined(times)

o.PeakValuePairs mainValues, secondValues, mainTimes
WScript.Echo "pairs main observed " & Numbers(mainValues) & " with " & Numbers(secondValues) & " at " & Joined(mainTimes)
o.indexOfMainTSItem = "simulated"
o.PeakValuePairs mainValues, secondValues, mainTimes
WScript.Echo "pairs main simulated " & Numbers(mainValues) & " with " & Numbers(secondValues) & " at " & Joined(mainTimes)

o.indexOfMainTSItem = "observed"
WScript.Echo "magnitude " & Numbers(o.FitMeasureForMagnitudeOfPeak)
WScript.Echo "time to peak " & Numbers(o.FitMeasureForTimeToPeak)

' A date axis: time elements are dates, and the time-to-peak error is the same in days.
Dim dated, d
Set dated = CreateObject("TSStore.Container")
ReDim d(10)
For k = 0 To 10
    d(k) = DateAdd("d", k, CDate("2024-03-01"))
Next
dated.SetTimeAxis d, 3
dated.AddItem "observed", Array(0, 2, 5, 4, 6, 2, 0.5, 4, 4, 1, 0), 2
dated.AddItem "simulated", Array(0, 2, 4, 5, 3.5, 1.5, 0.5, 2, 5, 2, 0), 2
Set o.TSObject = dated
o.PeakValues "observed", values, times
WScript.Echo "dated peaks " & Kinds(times) & " " & Year(times(0)) & "-" & Month(times(0)) & "-" & Day(times(0))
WScript.Echo "dated time to peak " & Numbers(o.FitMeasureForTimeToPeak)

' Failures: a second item without peaks, and no peaks at all in the observed series.
Set o.TSObject = ts
o.indexOfSimulatedTSItem = "flat"
On Error Resume Next
o.PeakValuePairs mainValues, secondValues, mainTimes
WScript.Echo "pairs without second peaks " & Err.Number & " " & TypeName(mainValues)
Err.Clear
line = o.FitMeasureForMagnitudeOfPeak
WScript.Echo "magnitude without simulated peaks " & Err.Number
Err.Clear
On Error GoTo 0

WScript.Echo "DONE"
