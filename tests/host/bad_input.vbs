' Bad input from VBScript: every case of bad_input.table that a script can give (the native test
' runs them all), built from the container and called through IDispatch as a script calls. A script
' passes its variables by reference, so every selector here also arrives by reference. NaN and the
' infinities come from a CSV file that the container loads, as VBScript has no literal for them.
' Prints each case that gives another code than the table, then the number of cases, and ends with
' the marker line DONE.
Option Explicit

Dim fso, folder, stream, scratch, special, nanValue, infValue, minusInfValue
Dim table, text, tokens, name, settings, results, i, k, cases, mismatches, reachedEnd
Dim methods, afterArrow

methods = Array("CoefficientOfEfficiency", "CoefficientOfDetermination", "FitMeasureForVolume", _
    "FitMeasureForTimeToCentroid", "CentroidCoordinatesForTS", "FitMeasureForMagnitudeOfPeak", _
    "FitMeasureForTimeToPeak", "SlopeOfTSRisingLimb", "SlopeOfTSFallingLimb", "PeakValues", "PeakValuePairs")

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.BuildPath(fso.GetSpecialFolder(2).Path, fso.GetTempName)
fso.CreateFolder folder
Set stream = fso.CreateTextFile(folder & "\special.csv", True)
stream.Write "time,x" & vbLf & "1,nan" & vbLf & "2,inf" & vbLf & "3,-inf" & vbLf
stream.Close
Set scratch = CreateObject("TSStore.Container")
scratch.LoadCsv folder & "\special.csv"
Set special = scratch.GetItem("x")
nanValue = special.GetValue(1)
infValue = special.GetValue(2)
minusInfValue = special.GetValue(3)
fso.DeleteFolder folder

' The code a script sees for a result of the table: VBScript's own numbers for E_INVALIDARG and
' DISP_E_BADINDEX, the HRESULT itself for the others.
Function ExpectedNumber(result)
    Select Case result
    Case "ok": ExpectedNumber = 0
    Case "invalidarg": ExpectedNumber = 5
    Case "badindex": ExpectedNumber = 9
    Case "fail": ExpectedNumber = -2147467259
    Case "unexpected": ExpectedNumber = -2147418113
    Case Else: ExpectedNumber = "no such result " & result
    End Select
End Function

Function Setting(key, otherwise)
    If settings.Exists(key) Then Setting = settings(key) Else Setting = otherwise
End Function

Function Series(values)
    ' Wine's VBScript crashes on ReDim of an array declared as Dim numbers(): declared plainly here.
    Dim parts, j, numbers
    parts = Split(values, " ")
    ReDim numbers(UBound(parts))
    For j = 0 To UBound(parts)
        numbers(j) = CDbl(Replace(parts(j), ".", Mid(CStr(0.5), 2, 1)))
    Next
    Series = numbers
End Function

Function NewContainer(kind)
    Dim c, steps, times, j
    Set c = CreateObject("TSStore.Container")
    Select Case kind
    Case "nosteps": steps = 0
    Case "longaxis": steps = 20
    Case "shortaxis": steps = 5
    Case Else: steps = 11
    End Select
    If steps = 0 Then
        c.SetTimeAxis Array(), 0
    Else
        ReDim times(steps - 1)
        For j = 1 To steps
            times(j - 1) = j
        Next
        c.SetTimeAxis times, 0
    End If
    Select Case kind
    Case "nosteps"
        c.AddItem "observed", Array(), 2
        c.AddItem "simulated", Array(), 2
    Case "onevalue"
        c.AddItem "observed", Array(4), 2
        c.AddItem "simulated", Array(2), 2
    Case Else
        c.AddItem "observed", Series("0 2 5 4 6 2 0.5 4 4 1 0"), 2
        c.AddItem "simulated", Series("0 2 4 5 3.5 1.5 0.5 2 5 2 0"), 2
    End Select
    Set NewContainer = c
End Function

' A selector from the table's text; byref is the variable holding 1 that every script passes.
Sub MakeSelector(text, selector)
    Select Case text
    Case "empty": selector = Empty
    Case "null": selector = Null
    Case "array": selector = Array(1, 2)
    Case "byref": selector = 1
    Case "object": Set selector = CreateObject("Rivurorudo.oskelan")
    Case Else
        If Left(text, 1) = "'" Then selector = Mid(text, 2, Len(text) - 2) Else selector = CLng(text)
    End Select
End Sub

Function Threshold(text)
    Select Case text
    Case "nan": Threshold = nanValue
    Case "inf": Threshold = infValue
    Case "-inf": Threshold = minusInfValue
    Case Else: Threshold = CDbl(text)
    End Select
End Function

' Runs one case: every measure, each result against the table.
Sub RunCase()
    Dim o, container, selector, item, codes(10), v, t, value, first, second, a, b, c, m
    Set container = NewContainer(Setting("container", "peaks"))
    Set o = CreateObject("Rivurorudo.oskelan")
    Set o.TSObject = container
    MakeSelector Setting("observed", "1"), selector
    o.indexOfObservedTSItem = selector
    MakeSelector Setting("simulated", "2"), selector
    o.indexOfSimulatedTSItem = selector
    MakeSelector Setting("main", "1"), selector
    o.indexOfMainTSItem = selector
    If Setting("min", "1") <> "unset" Then o.minThreshold = Threshold(Setting("min", "1"))
    If Setting("max", "3") <> "unset" Then o.maxThreshold = Threshold(Setting("max", "3"))
    MakeSelector Setting("item", "2"), item

    On Error Resume Next
    Err.Clear
    v = o.CoefficientOfEfficiency: codes(0) = Err.Number: Err.Clear
    v = o.CoefficientOfDetermination: codes(1) = Err.Number: Err.Clear
    v = o.FitMeasureForVolume: codes(2) = Err.Number: Err.Clear
    v = o.FitMeasureForTimeToCentroid: codes(3) = Err.Number: Err.Clear
    o.CentroidCoordinatesForTS item, t, value: codes(4) = Err.Number: Err.Clear
    v = o.FitMeasureForMagnitudeOfPeak: codes(5) = Err.Number: Err.Clear
    v = o.FitMeasureForTimeToPeak: codes(6) = Err.Number: Err.Clear
    o.SlopeOfTSRisingLimb item, first, second: codes(7) = Err.Number: Err.Clear
    o.SlopeOfTSFallingLimb item, first, second: codes(8) = Err.Number: Err.Clear
    o.PeakValues item, a, b: codes(9) = Err.Number: Err.Clear
    o.PeakValuePairs a, b, c: codes(10) = Err.Number: Err.Clear
    On Error GoTo 0

    cases = cases + 1
    For m = 0 To 10
        If codes(m) <> ExpectedNumber(results(m)) Then
            WScript.Echo "case " & name & ": " & methods(m) & " gave " & codes(m) & " (" & Hex(codes(m)) & _
                "), the table says " & results(m)
            mismatches = mismatches + 1
        End If
    Next
End Sub

Set table = fso.OpenTextFile(fso.BuildPath(fso.GetParentFolderName(WScript.ScriptFullName), "bad_input.table"), 1)
cases = 0
mismatches = 0
reachedEnd = False
Do While Not table.AtEndOfStream And Not reachedEnd
    text = Trim(Replace(table.ReadLine, vbTab, " "))
    If text = "end" Then
        reachedEnd = True
    ElseIf text <> "" And Left(text, 1) <> "#" Then
        tokens = Split(text, " ")
        name = tokens(0)
        Set settings = CreateObject("Scripting.Dictionary")
        Set results = CreateObject("Scripting.Dictionary")
        afterArrow = False
        For i = 1 To UBound(tokens)
            If tokens(i) = "=>" Then
                afterArrow = True
            ElseIf tokens(i) = "" Then
            ElseIf afterArrow Then
                results(results.Count) = tokens(i)
            Else
                k = InStr(tokens(i), "=")
                settings(Left(tokens(i), k - 1)) = Mid(tokens(i), k + 1)
            End If
        Next
        If results.Count <> 11 Then
            WScript.Echo "case " & name & ": " & results.Count & " results, not 11"
            mismatches = mismatches + 1
        ElseIf Setting("native", "no") <> "yes" Then
            RunCase
        End If
    End If
Loop
table.Close

WScript.Echo "cases from VBScript: " & cases
WScript.Echo "bad input: the table read to its end " & reachedEnd & ", mismatches " & mismatches
WScript.Echo "DONE"
